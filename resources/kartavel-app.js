// Wires the page together: loads the draft, binds the project form and the
// tabs, runs generate and open_file over the bridge, and saves the draft on
// every change. Only one bridge call runs at a time; its buttons wait.
'use strict';

(function (K) {
  const { h, clear, byId } = K.dom;
  const M = K.model;

  let draft = M.emptyDraft();
  let busy = false;
  let saver = null;
  let restoringStep = false;  // an undo or redo step is being applied

  const BRIDGE_BUTTONS = ['generate', 'export-catalogue', 'export-metadata', 'import-layers', 'new-project', 'open-project', 'save-project',
    'save-project-as', 'recent-projects', 'inspect-layers', 'inspect-folder',
    'check-run', 'template-add'];

  function errorText(error) {
    if (error && typeof error.message === 'string' && error.message) return error.message;
    return String(error);
  }

  function call(name, ...args) {
    const api = window.PageAPI;
    if (!api || typeof api[name] !== 'function') {
      return Promise.reject(new Error('Зв\'язок із програмою недоступний (PageAPI.' + name + ').'));
    }
    return Promise.resolve(api[name](...args));
  }

  function setBusy(on) {
    busy = on;
    document.body.classList.toggle('busy', on);
    for (const id of BRIDGE_BUTTONS) byId(id).disabled = on;
    for (const button of document.querySelectorAll('button[data-bridge]')) button.disabled = on;
    byId('generate').setAttribute('aria-busy', String(on));
  }

  // Runs one bridge operation with the bridge buttons disabled meanwhile;
  // its result, or undefined when another was running.
  async function exclusive(work) {
    if (busy) return undefined;
    setBusy(true);
    try {
      return await work();
    } finally {
      setBusy(false);
    }
  }

  // ---- saving -------------------------------------------------------------

  function showSaveState(state, error) {
    const node = byId('save-state');
    node.classList.toggle('failed', state === 'failed');
    if (state === 'saving') node.textContent = 'Збереження…';
    else if (state === 'saved') node.textContent = 'Чернетку збережено';
    else node.textContent = 'Чернетку не збережено: ' + errorText(error);
  }

  const changeListeners = [];

  function changed() {
    saver.changed();
    refreshSummary();
    for (const listener of changeListeners) listener();
    K.history.record();
  }

  // ---- the project form ---------------------------------------------------

  function metaInputs() {
    return document.querySelectorAll('[data-meta]');
  }

  function refreshSummary() {
    const meta = draft.meta;
    const composed = M.composedTitle(meta);
    byId('meta-title').placeholder = composed;
    byId('summary-file').textContent = M.documentFileName(meta);
    byId('summary-title-text').textContent = meta.title.trim() || composed;
    const attrs = draft.types.reduce((n, t) => n + t.attributes.length, 0);
    byId('summary-catalogue').textContent = K.words.count(draft.types.length, 'type') + ', ' +
      K.words.count(attrs, 'attribute');
    const layers = K.layers.tally(draft, K.inspect.offered());
    byId('summary-layers').textContent = K.words.count(layers.all, 'layer') +
      (layers.failed ? ', з помилкою: ' + layers.failed : '');
    const line = byId('project-line');
    clear(line);
    const city = meta.city.trim();
    line.append(h('span', { class: city ? 'project-city' : 'project-city muted', text: city || 'Населений пункт не вказано' }),
      h('span', { class: 'project-doc', text: meta.doc_type.trim() || M.FALLBACK.doc_type }));
  }

  // A change of view kept with the draft (a card opened or closed): saved,
  // but no undo step and nothing else to refresh.
  function viewChanged() {
    saver.changed();
  }

  function countsChanged() {
    byId('count-types').textContent = String(draft.types.length);
    byId('count-layers').textContent = String(K.layers.tally(draft, K.inspect.offered()).all);
    K.layers.render();
    K.inspect.render();
    refreshSummary();
  }

  function fillForm() {
    for (const input of metaInputs()) input.value = draft.meta[input.getAttribute('data-meta')];
  }

  function renderAll() {
    fillForm();
    K.catalogue.render();
    K.documentTab.render();
    countsChanged();
    K.check.render();  // its hand links follow the draft
  }

  // The one way a whole project state (meta, types, layers) reaches the
  // page: a restored draft, a new project, an opened project file, an undo
  // or redo step. All but a step start afresh: a clean view, a new history.
  function applyDraft(raw) {
    draft = M.restoreDraft(raw);
    if (!restoringStep) {
      byId('type-filter').value = '';
      byId('result').hidden = true;
      byId('import-error').hidden = true;
      byId('layers-note').textContent = '';
      byId('catalogue-note').textContent = '';
      byId('inspect-note').textContent = '';
      byId('check-note').textContent = '';
    }
    renderAll();
    if (!restoringStep) K.history.reset();
  }

  // What this build can do: {inspect, check, closeNotice} (closeNotice: the
  // window tells the page before it closes). A shell that does not say
  // offers everything, as one that cannot answer is trusted to.
  async function capabilities() {
    const all = { inspect: true, check: true, closeNotice: true };
    if (!window.PageAPI || typeof window.PageAPI.capabilities !== 'function') return all;
    try {
      const told = JSON.parse(await window.PageAPI.capabilities());
      return { inspect: told.inspect !== false, check: told.check !== false, closeNotice: told.close_notice !== false };
    } catch (error) {
      return all;
    }
  }

  // ---- tabs ---------------------------------------------------------------

  function tabs() {
    return Array.from(document.querySelectorAll('[role="tab"]:not([hidden])'));
  }

  function selectTab(tab, focus) {
    for (const other of tabs()) {
      const on = other === tab;
      other.setAttribute('aria-selected', String(on));
      other.tabIndex = on ? 0 : -1;
      byId(other.getAttribute('aria-controls')).hidden = !on;
    }
    if (focus) tab.focus();
    // The check's type lists follow catalogue edits made on other tabs.
    if (tab.id === 'tab-check') K.check.render();
  }

  function onTabKey(event) {
    const list = tabs();
    const at = list.indexOf(event.target);
    let next = null;
    if (event.key === 'ArrowRight') next = list[(at + 1) % list.length];
    else if (event.key === 'ArrowLeft') next = list[(at - 1 + list.length) % list.length];
    else if (event.key === 'Home') next = list[0];
    else if (event.key === 'End') next = list[list.length - 1];
    if (!next) return;
    event.preventDefault();
    selectTab(next, true);
  }

  // ---- generating ---------------------------------------------------------

  function closeButton() {
    return h('button', {
      type: 'button', class: 'icon-btn', 'aria-label': 'Закрити повідомлення', title: 'Закрити',
      onclick: () => { byId('result').hidden = true; },
    }, h('span', { 'aria-hidden': 'true', text: '✕' }));
  }

  function showResult(kind, ...children) {
    const box = byId('result');
    clear(box);
    box.className = 'result result-' + kind;
    box.append(h('div', { class: 'result-text' }, children), kind === 'busy' ? null : closeButton());
    box.hidden = false;
  }

  function openDocument(path) {
    exclusive(async () => {
      try {
        await call('open_file', path);
      } catch (error) {
        showResult('error', h('strong', { text: 'Не вдалося відкрити документ. ' }), errorText(error));
      }
    });
  }

  // Asked before each generate; any answering false cancels it. A guard
  // that answers a text lets generate go on and has the text shown with
  // its answer (what it did first, such as keeping a copy).
  const generateGuards = [];

  function generate() {
    return exclusive(async () => {
      const payload = M.buildPayload(draft);
      const notes = [];
      for (const guard of generateGuards) {
        const answer = await guard(payload);
        if (!answer) return;
        if (typeof answer === 'string') notes.push(answer);
      }
      const noted = notes.map(text => h('span', { class: 'result-note', text }));
      showResult('busy', h('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Формуємо документ…');
      let outcome;
      try {
        outcome = M.parseGenerate(await call('generate', JSON.stringify(payload)));
      } catch (error) {
        outcome = { ok: false, message: errorText(error) };
      }
      if (outcome.ok) {
        for (const listener of generatedListeners) listener(outcome.path);
        showResult('ok',
          h('strong', { text: 'Специфікацію сформовано: ' }),
          h('span', { class: 'result-path mono', id: 'result-path', text: outcome.path }),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'open-document',
            onclick: () => openDocument(outcome.path),
          }, 'Відкрити документ'),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'show-in-folder',
            onclick: () => K.documents.showFolder(outcome.path),
          }, 'Показати в теці'), noted);
      } else {
        showResult('error', h('strong', { text: 'Документ не сформовано. ' }),
          h('span', { class: 'result-message', id: 'result-message', text: outcome.message }), noted);
      }
      // The folder may have changed (the one beside the program filled up,
      // say); the buttons need not wait for the answer.
      K.documents.refresh();
    });
  }

  // Told the path of every document written.
  const generatedListeners = [];

  // ---- start --------------------------------------------------------------

  function bind() {
    // What an empty field puts in the document, shown where it would go.
    for (const input of metaInputs()) {
      const fallback = M.FALLBACK[input.getAttribute('data-meta')];
      if (fallback !== undefined) input.placeholder = fallback;
    }
    for (const input of metaInputs()) {
      input.addEventListener('input', () => {
        draft.meta[input.getAttribute('data-meta')] = input.value;
        changed();
      });
    }
    byId('meta-form').addEventListener('submit', event => event.preventDefault());
    for (const tab of tabs()) {
      tab.addEventListener('click', () => selectTab(tab, false));
      tab.addEventListener('keydown', onTabKey);
    }
    byId('generate').addEventListener('click', generate);
    document.addEventListener('keydown', event => {
      if (event.key === 'Enter' && (event.ctrlKey || event.metaKey) && !byId('confirm-dialog').open) {
        event.preventDefault();
        generate();
      }
    });
    // A file dropped on the window would replace the page; drops do nothing.
    for (const kind of ['dragover', 'drop']) document.addEventListener(kind, event => event.preventDefault());
    // A last save when the window goes away with a change still waiting.
    const flushIfPending = () => { if (saver.pending()) saver.flush(); };
    window.addEventListener('pagehide', flushIfPending);
    document.addEventListener('visibilitychange', flushIfPending);
  }

  async function start() {
    const api = {
      draft: () => draft, changed, viewChanged, countsChanged, call, exclusive, busy: () => busy, errorText, showResult, openDocument,
      applyDraft, showSaveState, saver: () => saver, selectTab: id => selectTab(byId(id), false),
      onChange: listener => changeListeners.push(listener),
      guardGenerate: guard => generateGuards.push(guard),
      onGenerated: listener => generatedListeners.push(listener),
    };
    saver = K.store.createSaver(() => draft, showSaveState, () => K.project.record());
    K.catalogue.init(api);
    K.layers.init(api);
    K.csv.init(api);
    K.template.init(api);
    K.project.init(api);
    K.documents.init(api);
    K.exporter.init(api);
    K.inspect.init(api);
    K.check.init(api);
    K.documentTab.init(api);
    bind();
    // Nothing goes over the bridge until the stored draft is back.
    setBusy(true);
    try {
      const stored = await K.store.loadRecord();
      applyDraft(stored && stored.draft);
      K.project.restore(stored && stored.project);
      showSaveState('saved');
      byId('save-state').textContent = stored ? 'Чернетку відновлено' : 'Нова чернетка';
    } catch (error) {
      applyDraft(null);
      K.project.restore(null);
      showSaveState('failed', error);
    }
    K.history.init({
      draft: () => draft,
      apply: raw => {
        restoringStep = true;
        try {
          applyDraft(raw);
        } finally {
          restoringStep = false;
        }
        changed();
      },
    });
    await K.documents.refresh();
    const can = await capabilities();
    K.inspect.offer(can.inspect);
    K.check.offer(can.check);
    K.project.offer(can);
    setBusy(false);
    document.body.setAttribute('data-state', 'ready');
    performance.mark('kartavel-ready');  // read by the benchmarks
  }

  // For the other modules and for tools that drive the page.
  K.app = { draft: () => draft, applyDraft, changed };

  start();
})(window.Kartavel);
