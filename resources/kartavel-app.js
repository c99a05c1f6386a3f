// Wires the page together: loads the draft, binds the project form and the
// tabs, runs generate and open_file over the bridge, and saves the draft on
// every change. Only one bridge call runs at a time; its buttons wait.
'use strict';

(function (K) {
  const { h, clear, byId, count, confirmDialog } = K.dom;
  const M = K.model;

  let draft = M.emptyDraft();
  let busy = false;
  let saver = null;

  const BRIDGE_BUTTONS = ['generate', 'import-layers'];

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
    for (const button of document.querySelectorAll('.result button[data-bridge]')) button.disabled = on;
    byId('generate').setAttribute('aria-busy', String(on));
  }

  // Runs one bridge operation with the bridge buttons disabled meanwhile.
  async function exclusive(work) {
    if (busy) return;
    setBusy(true);
    try {
      await work();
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

  function changed() {
    saver.changed();
    refreshSummary();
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
    byId('summary-catalogue').textContent = count(draft.types.length, 'тип', 'типи', 'типів') + ', ' +
      count(attrs, 'атрибут', 'атрибути', 'атрибутів');
    const unreadable = draft.layers.filter(l => l.error !== null).length;
    byId('summary-layers').textContent = count(draft.layers.length, 'шар', 'шари', 'шарів') +
      (unreadable ? ', з помилкою: ' + unreadable : '');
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
    byId('count-layers').textContent = String(draft.layers.length);
    K.layers.render();
    refreshSummary();
  }

  function fillForm() {
    for (const input of metaInputs()) input.value = draft.meta[input.getAttribute('data-meta')];
  }

  function renderAll() {
    fillForm();
    K.catalogue.render();
    countsChanged();
  }

  // The one way a whole state comes in: a stored draft, an undo step, a
  // new project. raw is checked field by field, so any object will do.
  function applyState(raw) {
    draft = M.restoreDraft(raw);
    renderAll();
  }

  // ---- tabs ---------------------------------------------------------------

  function tabs() {
    return Array.from(document.querySelectorAll('[role="tab"]'));
  }

  function selectTab(tab, focus) {
    for (const other of tabs()) {
      const on = other === tab;
      other.setAttribute('aria-selected', String(on));
      other.tabIndex = on ? 0 : -1;
      byId(other.getAttribute('aria-controls')).hidden = !on;
    }
    if (focus) tab.focus();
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

  function generate() {
    return exclusive(async () => {
      const payload = M.buildPayload(draft);
      showResult('busy', h('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Формуємо документ…');
      let outcome;
      try {
        outcome = M.parseGenerate(await call('generate', JSON.stringify(payload)));
      } catch (error) {
        outcome = { ok: false, message: errorText(error) };
      }
      if (outcome.ok) {
        showResult('ok',
          h('strong', { text: 'Специфікацію сформовано: ' }),
          h('span', { class: 'result-path mono', id: 'result-path', text: outcome.path }),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'open-document',
            onclick: () => openDocument(outcome.path),
          }, 'Відкрити документ'));
      } else {
        showResult('error', h('strong', { text: 'Документ не сформовано. ' }),
          h('span', { class: 'result-message', id: 'result-message', text: outcome.message }));
      }
    });
  }

  // ---- new project --------------------------------------------------------

  async function newProject() {
    const sure = await confirmDialog({
      title: 'Почати новий проєкт?',
      text: 'Поточні відомості, каталог типів і список шарів буде стерто. Уже сформовані документи залишаться в теці «output».',
      accept: 'Стерти й почати новий', danger: true,
    });
    if (!sure) return;
    byId('type-filter').value = '';
    byId('result').hidden = true;
    byId('import-error').hidden = true;
    byId('layers-note').textContent = '';
    byId('catalogue-note').textContent = '';
    applyState(null);
    K.history.reset();
    selectTab(byId('tab-meta'), false);
    byId('meta-city').focus();
    await saver.clear();
  }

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
    byId('new-project').addEventListener('click', newProject);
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
      draft: () => draft, changed, viewChanged, countsChanged, call, exclusive, errorText,
    };
    saver = K.store.createSaver(() => draft, showSaveState);
    K.catalogue.init(api);
    K.layers.init(api);
    K.csv.init(api);
    bind();
    // Nothing goes over the bridge until the stored draft is back.
    setBusy(true);
    try {
      const stored = await K.store.load();
      applyState(stored);
      showSaveState('saved');
      byId('save-state').textContent = stored ? 'Чернетку відновлено' : 'Нова чернетка';
    } catch (error) {
      showSaveState('failed', error);
      applyState(null);
    }
    K.history.init({
      draft: () => draft,
      apply: raw => {
        applyState(raw);
        saver.changed();
      },
    });
    setBusy(false);
    document.body.setAttribute('data-state', 'ready');
    performance.mark('kartavel-ready');  // read by the benchmarks
  }

  // For the other modules and for tools that drive the page.
  K.app = { draft: () => draft, applyState };

  start();
})(window.Kartavel);
