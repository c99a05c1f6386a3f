// Project files and several projects: open, save and save-as over the
// bridge, the project's name and unsaved mark in the top bar, the recent
// list, "new project", a draft kept per project so that switching loses
// nothing, and the question before the window closes on unsaved changes.
// A file keeps the exact counts of layers, the hand links and the last
// check too; opening it reads no layer file, but marks the files that
// changed since they were counted. A file that is not a project is refused
// before anything changes.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, clear, byId, confirmDialog } = K.dom;
  const M = K.model;

  const FORMAT = 'kartavel-project';
  const VERSION = 2;
  const EXTENSION = '.kartavel';
  const FIXED_KEYS = ['format', 'version', 'saved', 'payload', 'layers', 'document', 'inspections', 'links', 'last_check'];
  const FILE_STATES = ['changed', 'missing'];
  const RECENT_KEY = 'recent';
  const DOCUMENTS_KEY = 'documents';
  const STASH_PREFIX = 'project:';
  const RECENT_KEPT = 12;
  const BUSY = 'Ще триває інша дія програми (підрахунок шарів, перевірка набору чи інша). Збережіть проєкт, коли вона закінчиться.';

  let app = null;
  // The open project: key (its path, or an id until first saved), path,
  // dirty (changed since opened or saved), extra (file keys the page does
  // not know, kept on save), files (path → 'changed' | 'missing': counted
  // files found so when the project was opened, until counted again).
  let project = newDescriptor();
  let closing = false;        // the page has let the window close

  function newDescriptor() {
    return { key: 'new:' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8), path: '', dirty: false,
      extra: {}, files: {} };
  }

  function fileKey(path) {
    return 'file:' + path;
  }

  // The file's name without its folder, on either system (Windows paths use backslashes).
  function fileName(path) {
    return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  }

  function baseName(path) {
    const name = fileName(path);
    return name.endsWith(EXTENSION) ? name.slice(0, -EXTENSION.length) : name;
  }

  function displayName(descriptor, meta) {
    if (descriptor.path) return baseName(descriptor.path);
    const city = meta ? meta.city.trim() : '';
    return city ? 'Новий проєкт «' + city + '»' : 'Новий проєкт';
  }

  // ISO 8601 local time with its offset, e.g. 2026-12-15T11:02:03+02:00.
  function localIso(date) {
    const pad = n => String(Math.abs(n)).padStart(2, '0');
    const offset = -date.getTimezoneOffset();
    return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate()) + 'T' +
      pad(date.getHours()) + ':' + pad(date.getMinutes()) + ':' + pad(date.getSeconds()) +
      (offset >= 0 ? '+' : '-') + pad(Math.trunc(offset / 60)) + ':' + pad(offset % 60);
  }

  function shownTime(iso) {
    const date = new Date(iso);
    return isNaN(date) ? '' : date.toLocaleString('uk-UA', { dateStyle: 'short', timeStyle: 'short' });
  }

  // ---- the file's text ----------------------------------------------------

  const isObject = value => value !== null && typeof value === 'object' && !Array.isArray(value);

  // The exact records grouped by the path counted, each group with that
  // path's stamp, in the order of the table.
  function inspections(records) {
    const groups = new Map();
    for (const record of records) {
      if (!groups.has(record.path)) groups.set(record.path, { path: record.path, stamp: null, records: [] });
      const group = groups.get(record.path);
      if (!group.stamp && record.stamp) group.stamp = record.stamp;
      group.records.push(record);
    }
    return [...groups.values()];
  }

  function projectText(draft, extra) {
    const file = {
      format: FORMAT, version: VERSION, saved: localIso(new Date()),
      payload: M.buildPayload(draft), layers: draft.layers,
    };
    if (isObject(draft.document)) file.document = draft.document;
    file.inspections = inspections(draft.inspected);
    file.links = draft.links;
    if (draft.check) file.last_check = K.check.summary(draft.check);
    for (const [key, value] of Object.entries(extra || {})) if (!FIXED_KEYS.includes(key)) file[key] = value;
    return JSON.stringify(file, null, 2) + '\n';
  }

  // What generate would refuse in a payload, in words; null when it accepts it.
  function payloadFault(payload) {
    if (!isObject(payload)) return 'payload не є об\'єктом';
    if ('meta' in payload) {
      if (!isObject(payload.meta)) return 'meta не є об\'єктом';
      if ('city' in payload.meta && typeof payload.meta.city !== 'string') return 'населений пункт (city) не є текстом';
    }
    if (!('types' in payload)) return null;
    if (!Array.isArray(payload.types)) return 'types не є списком';
    for (const [at, type] of payload.types.entries()) {
      const where = 'тип №' + (at + 1);
      if (!isObject(type)) return where + ' не є об\'єктом';
      if ('geometry_type' in type && typeof type.geometry_type !== 'string') return where + ': геометрія не є текстом';
      if (!('attributes' in type)) continue;
      if (!Array.isArray(type.attributes)) return where + ': attributes не є списком';
      const bad = type.attributes.findIndex(a => !isObject(a));
      if (bad >= 0) return where + ', атрибут №' + (bad + 1) + ' не є об\'єктом';
      for (const [n, attr] of type.attributes.entries()) {
        const fault = attributeFault(attr);
        if (fault) return where + ', атрибут №' + (n + 1) + ': ' + fault;
      }
    }
    return null;
  }

  // An attribute's length and listed values as generate reads them; each
  // empty one (null, "", 0, []) counts as absent.
  function attributeFault(attr) {
    const { length, values } = attr;
    const absent = value => value === null || value === undefined || value === '' || value === 0 ||
      (Array.isArray(value) && value.length === 0);
    const whole = typeof length === 'string' && /^[0-9]+$/.test(length) ? Number(length) : length;
    if (!absent(length) && !(Number.isInteger(whole) && whole >= 1 && whole <= M.MAX_LENGTH)) {
      return 'довжина не є цілим числом від 1 до ' + M.MAX_LENGTH;
    }
    if (absent(values)) return null;
    if (!Array.isArray(values)) return 'перелік значень (values) не є списком';
    const bad = values.findIndex(v => !isObject(v));
    return bad >= 0 ? 'значення №' + (bad + 1) + ' не є об\'єктом' : null;
  }

  // A value the document would write as text, as the field's text.
  function fieldText(value) {
    if (typeof value === 'string') return value;
    if (typeof value === 'number' && isFinite(value)) return String(value);
    return '';
  }

  // What would keep the file's kept state from opening, in words; null when
  // nothing does.
  function partsFault(file) {
    if ('inspections' in file) {
      if (!Array.isArray(file.inspections)) return 'підрахунки шарів (inspections) не є списком';
      const bad = file.inspections.findIndex(i => !isObject(i) || typeof i.path !== 'string' || !Array.isArray(i.records));
      if (bad >= 0) return 'підрахунок №' + (bad + 1) + ' не має шляху (path) чи списку записів (records)';
    }
    if ('links' in file && !Array.isArray(file.links)) return 'зв\'язки шарів з типами (links) не є списком';
    if ('last_check' in file && file.last_check !== null && !isObject(file.last_check)) {
      return 'остання перевірка (last_check) не є об\'єктом';
    }
    if ('document' in file && file.document !== null && !isObject(file.document)) {
      return 'налаштування документа (document) не є об\'єктом';
    }
    return null;
  }

  // The file's exact records, one list; a record lacking its path or stamp
  // takes its group's.
  function inspectedFrom(groups) {
    return (groups || []).flatMap(group => group.records.filter(isObject).map(record => ({
      ...record,
      path: typeof record.path === 'string' && record.path ? record.path : group.path,
      stamp: record.stamp || group.stamp,
    })));
  }

  function draftFromPayload(payload, layers, kept) {
    const meta = {};
    for (const key of M.META_KEYS) meta[key] = fieldText((payload.meta || {})[key]);
    const types = (payload.types || []).map(type => {
      const entry = {};
      for (const key of M.TYPE_KEYS) entry[key] = fieldText(type[key]);
      entry.attributes = (type.attributes || []).map(attr => {
        const row = {};
        for (const key of M.ATTR_KEYS) row[key] = fieldText(attr[key]);
        if (!('type' in attr)) row.type = fieldText(attr.valueType);
        if (Array.isArray(attr.values)) row.values = attr.values;
        return row;
      });
      return entry;
    });
    return M.restoreDraft({ meta, types, layers, ...kept });
  }

  // A project file's text as {ok: true, draft, extra} or {ok: false, message}.
  function parseProject(text) {
    let file;
    try {
      file = JSON.parse(text);
    } catch (error) {
      return { ok: false, message: 'Це не файл проєкту Kartavel: його вміст не є JSON.' };
    }
    if (!isObject(file) || file.format !== FORMAT) {
      return { ok: false, message: 'Це не файл проєкту Kartavel: у ньому немає позначки формату «' + FORMAT + '».' };
    }
    if (!Number.isInteger(file.version) || file.version < 1) {
      return { ok: false, message: 'Файл проєкту пошкоджено: невідома версія формату.' };
    }
    if (file.version > VERSION) {
      return { ok: false, message: 'Проєкт збережено новішою версією програми (формат ' + file.version +
        '), а ця відкриває формат ' + VERSION + '. Оновіть програму.' };
    }
    const fault = payloadFault(file.payload);
    if (fault) return { ok: false, message: 'Файл проєкту пошкоджено: ' + fault + ', тож документ з нього не сформувати.' };
    if (!Array.isArray(file.layers)) return { ok: false, message: 'Файл проєкту пошкоджено: немає списку шарів (layers).' };
    const partFault = partsFault(file);
    if (partFault) return { ok: false, message: 'Файл проєкту пошкоджено: ' + partFault + '.' };
    const extra = {};
    for (const [key, value] of Object.entries(file)) if (!FIXED_KEYS.includes(key)) extra[key] = value;
    const kept = {
      inspected: inspectedFrom(file.inspections), links: file.links || [], check: file.last_check || null,
      document: file.document || null,
    };
    return { ok: true, draft: draftFromPayload(file.payload, file.layers, kept), extra };
  }

  // An answer of open_project, open_project_at or save_project as an object.
  function parseReply(answer) {
    let reply = null;
    try {
      reply = JSON.parse(answer);
    } catch (error) {
      // handled below
    }
    if (!isObject(reply)) return { error: 'Програма повернула неочікувану відповідь: ' + String(answer) };
    if (reply.cancelled === true) return { cancelled: true };
    if (typeof reply.error === 'string') return { error: reply.error };
    if (typeof reply.path !== 'string' || reply.path === '') return { error: 'Програма повернула неочікувану відповідь: ' + answer };
    return reply;
  }

  // The states the app found for the counted files: path → 'changed' |
  // 'missing'; files as they were are left out.
  function fileStates(files) {
    const states = {};
    for (const file of Array.isArray(files) ? files : []) {
      if (isObject(file) && typeof file.path === 'string' && FILE_STATES.includes(file.state)) states[file.path] = file.state;
    }
    return states;
  }

  // ---- the top bar ---------------------------------------------------------

  function refresh() {
    const name = displayName(project, app.draft().meta);
    const node = byId('project-name');
    node.textContent = name;
    node.title = project.path || 'Проєкт ще не збережено у файл';
    byId('project-dirty').hidden = !project.dirty;
  }

  function showError(title, message) {
    app.showResult('error', h('strong', { text: title + ' ' }),
      h('span', { class: 'result-message', id: 'project-message', text: message }));
  }

  // ---- keeping drafts per project ----------------------------------------

  async function recentList() {
    const record = await K.store.get(RECENT_KEY).catch(() => null);
    return record && Array.isArray(record.list) ? record.list.filter(e => e && typeof e.key === 'string') : [];
  }

  async function noteRecent(descriptor, unsaved, draft) {
    const list = (await recentList()).filter(entry => entry.key !== descriptor.key);
    list.unshift({ key: descriptor.key, path: descriptor.path, name: displayName(descriptor, (draft || app.draft()).meta),
      time: new Date().toISOString(), unsaved });
    await K.store.put(RECENT_KEY, { list: list.slice(0, RECENT_KEPT) });
  }

  function hasContent(draft) {
    return draft.types.length > 0 || draft.layers.length > 0 || M.META_KEYS.some(key => draft.meta[key].trim() !== '');
  }

  // Puts a project's draft aside under its own key, when it holds work that
  // is in no file, and lists the project among the recent ones.
  async function stash(previous, draft) {
    const worth = previous.dirty || (!previous.path && hasContent(draft));
    if (worth) await K.store.put(STASH_PREFIX + previous.key, { draft, project: previous });
    else await K.store.drop(STASH_PREFIX + previous.key);
    if (previous.path || worth) await noteRecent(previous, worth, draft);
  }

  // Makes another project the open one. A kept draft of it, if any, is
  // offered against the file's; a fresh project has none to look up, so it
  // shows at once.
  async function switchTo(descriptor, draft, fresh) {
    const same = descriptor.key === project.key;
    let stashed = fresh ? null : same ? (project.dirty ? { draft: app.draft(), project } : null)
      : await K.store.get(STASH_PREFIX + descriptor.key).catch(() => null);
    if (stashed && !(stashed.project && stashed.project.dirty) && descriptor.path) stashed = null;
    if (stashed && draft) {
      const choice = await confirmDialog({
        title: 'Є незбережені зміни',
        text: 'У проєкті «' + displayName(descriptor, stashed.draft.meta) + '» є зміни, яких немає у файлі' +
          (stashed.saved ? ' (від ' + shownTime(stashed.saved) + ')' : '') + '. Продовжити з ними чи відкрити файл як є?',
        accept: 'Продовжити зі змінами', extra: 'Відкрити файл як є',
      });
      if (!choice) return false;
      if (choice === true) {
        draft = stashed.draft;
        descriptor = { ...descriptor, dirty: true };
      }
    } else if (stashed) {
      draft = stashed.draft;
      descriptor = { ...descriptor, dirty: stashed.project ? stashed.project.dirty === true : false };
    }
    const previous = { project, draft: app.draft() };
    project = descriptor;
    app.applyDraft(draft);
    refresh();
    // "Saving" until the new project's draft is written, the old one kept first.
    app.showSaveState('saving');
    if (!same) await stash(previous.project, previous.draft);
    await K.store.drop(STASH_PREFIX + descriptor.key);
    if (descriptor.path) await noteRecent(descriptor, false);
    // The open project is the saver's record; no older one may come back.
    const saver = app.saver();
    await saver.clear();
    await saver.flush();
    return true;
  }

  // ---- the operations --------------------------------------------------------

  async function openWith(op, ...args) {
    let reply;
    try {
      reply = parseReply(await app.call(op, ...args));
    } catch (error) {
      reply = { error: app.errorText(error) };
    }
    if (reply.cancelled) return null;
    if (reply.error) {
      showError('Проєкт не відкрито.', reply.error);
      return null;
    }
    const parsed = parseProject(typeof reply.text === 'string' ? reply.text : '');
    if (!parsed.ok) {
      showError('Проєкт не відкрито.', parsed.message + ' (' + reply.path + ')');
      return null;
    }
    return { path: reply.path, files: fileStates(reply.files), ...parsed };
  }

  function openProject(op, ...args) {
    return app.exclusive(async () => {
      const opened = await openWith(op, ...args);
      if (!opened) return;
      const descriptor = { key: fileKey(opened.path), path: opened.path, dirty: false, extra: opened.extra, files: opened.files };
      if (await switchTo(descriptor, opened.draft)) app.selectTab('tab-meta');
    });
  }

  // Saves the project, asking where when it has no file yet or asNew;
  // resolves true once it is in the file.
  async function save(asNew) {
    const saved = await app.exclusive(async () => {
      const draft = app.draft();
      const suggested = project.path ? baseName(project.path) : (draft.meta.city.trim() || 'Проєкт');
      let reply;
      try {
        reply = parseReply(await app.call('save_project', projectText(draft, project.extra),
          asNew ? '' : project.path, suggested));
      } catch (error) {
        reply = { error: app.errorText(error) };
      }
      if (reply.cancelled) return false;
      if (reply.error) {
        showError('Проєкт не збережено.', reply.error);
        return false;
      }
      const oldKey = project.key;
      project = { ...project, key: fileKey(reply.path), path: reply.path, dirty: false };
      if (oldKey !== project.key) {
        await K.store.drop(STASH_PREFIX + oldKey);
        await renameInDocuments(oldKey, project.key);
        await K.store.put(RECENT_KEY, { list: (await recentList()).filter(e => e.key !== oldKey) });
      }
      await noteRecent(project, false);
      refresh();
      await app.saver().flush();
      return true;
    });
    // Another operation holds the bridge (a count of layers, say); saying
    // nothing would leave the planner thinking the project is in its file.
    if (saved === undefined) showError('Проєкт не збережено.', BUSY);
    return saved === true;
  }

  async function newProject() {
    const choice = await confirmDialog({
      title: 'Новий проєкт',
      text: 'Почати з порожнього проєкту, взяти каталог типів і атрибутів з іншого проєкту (без його відомостей і шарів) ' +
        'чи скласти каталог з шаблонної бази геоданих (GDB чи GeoPackage)? ' +
        'Поточний проєкт залишиться у списку «Недавні».',
      accept: 'Порожній проєкт', extra: 'З каталогу іншого проєкту…',
      more: [{ label: 'З бази геоданих…', value: 'template' }],
    });
    if (!choice) return;
    await app.exclusive(async () => {
      let draft = M.emptyDraft();
      // From a template: the new project starts empty and its catalogue
      // comes in as the first step, which undo can take back.
      const template = choice === 'template' ? await K.template.pick(false) : null;
      if (choice === 'template' && !template) return;
      if (choice === 'extra') {
        const source = await openWith('open_project');
        if (!source) return;
        draft = M.restoreDraft({ types: source.draft.types });
      }
      await switchTo({ ...newDescriptor(), dirty: draft.types.length > 0 }, draft, true);
      if (template) {
        K.template.apply(template);
        return;
      }
      app.selectTab('tab-meta');
      byId('meta-city').focus();
    });
  }

  // ---- recent projects ---------------------------------------------------

  async function showRecent() {
    const list = await recentList();
    const box = byId('recent-list');
    clear(box);
    for (const entry of list) {
      const detail = (entry.path || 'ще не збережено у файл') + ' · ' + shownTime(entry.time) +
        (entry.unsaved ? ' · є незбережені зміни' : '');
      box.append(h('li', {}, h('button', {
        type: 'button', class: 'recent-open', 'data-key': entry.key,
        onclick: () => { byId('recent-dialog').close(); openRecent(entry); },
      }, h('span', { class: 'recent-name', text: entry.name || baseName(entry.path || '') }),
      h('span', { class: 'recent-detail', text: detail }))));
    }
    byId('recent-empty').hidden = list.length > 0;
    byId('recent-dialog').showModal();
  }

  function openRecent(entry) {
    if (entry.key === project.key) return;
    if (entry.path) return openProject('open_project_at', entry.path);
    // A project never saved to a file lives only in its kept draft.
    return app.exclusive(async () => {
      const stashed = await K.store.get(STASH_PREFIX + entry.key).catch(() => null);
      if (!stashed || !stashed.draft) {
        showError('Проєкт не відкрито.', 'Його чернетки більше немає.');
        return;
      }
      await switchTo({ ...newDescriptor(), ...stashed.project, key: entry.key, path: '' }, null);
    });
  }

  // ---- documents written from other projects ----------------------------------

  async function documents() {
    const record = await K.store.get(DOCUMENTS_KEY).catch(() => null);
    return record && isObject(record.map) ? record.map : {};
  }

  async function renameInDocuments(oldKey, newKey) {
    const map = await documents();
    for (const entry of Object.values(map)) if (entry && entry.key === oldKey) entry.key = newKey;
    await K.store.put(DOCUMENTS_KEY, { map });
  }

  async function guardGenerate() {
    const name = M.documentFileName(app.draft().meta);
    const earlier = (await documents())[name];
    if (!earlier || earlier.key === project.key) return true;
    return confirmDialog({
      title: 'Замінити документ іншого проєкту?',
      text: 'Документ «' + name + '» уже сформовано з проєкту «' + (earlier.name || 'без назви') +
        '». Новий документ замінить його.',
      accept: 'Замінити', danger: true,
    });
  }

  async function noteGenerated(path) {
    const map = await documents();
    map[fileName(path)] = { key: project.key, name: displayName(project, app.draft().meta) };
    await K.store.put(DOCUMENTS_KEY, { map }).catch(() => {});
  }

  // ---- counted files that changed ----------------------------------------------

  // 'changed' or 'missing' for a counted file so found when the project
  // was opened; null otherwise.
  function fileState(path) {
    return Object.prototype.hasOwnProperty.call(project.files, path) ? project.files[path] : null;
  }

  // Files just counted again are as their records say.
  function filesCounted(paths) {
    for (const path of paths) delete project.files[path];
  }

  // ---- closing the window ------------------------------------------------------

  // Closes any in-page dialog as its cancel would, and waits till it has.
  async function closeDialogs() {
    for (const dialog of document.querySelectorAll('dialog[open]')) {
      const closed = new Promise(resolve => dialog.addEventListener('close', resolve, { once: true }));
      dialog.close();
      await closed;
    }
  }

  // The draft on disk first: whatever the answer, no work is lost. The app
  // closes the window once it answers; a page still here may be asked again.
  async function closeWindow() {
    closing = true;
    try {
      await app.saver().flush();
      await app.call('close_window');
    } catch (error) {
      showError('Вікно не закрито.', app.errorText(error));
    } finally {
      closing = false;
    }
  }

  let asking = false;

  // The app asks before the window closes: unsaved changes get the question,
  // none let it close at once.
  async function closeRequested() {
    if (asking || closing) return;
    asking = true;
    try {
      await closeDialogs();
      if (project.dirty) {
        const choice = await confirmDialog({
          title: 'Зберегти зміни до «' + displayName(project, app.draft().meta) + '»?',
          text: project.path
            ? 'У файлі проєкту цих змін ще немає. Якщо не зберегти, вони лишаться в чернетці й повернуться, коли ви знову відкриєте програму.'
            : 'Проєкт ще не збережено у файл. Якщо не зберегти, він лишиться в чернетці й повернеться, коли ви знову відкриєте програму.',
          accept: 'Зберегти', extra: 'Не зберігати',
        });
        if (!choice || (choice === true && !(await save(false)))) {
          // The window stays; the next close asks again.
          await app.call('cancel_close').catch(() => {});
          return;
        }
      }
      await closeWindow();
    } finally {
      asking = false;
    }
  }

  // Whether the shell tells the page of a close first (close-requested):
  // the app's window does; a browser tab (the Windows shell's page) cannot,
  // so there the browser's own question stands in for ours.
  let closeNotice = true;

  function offer(can) {
    closeNotice = can.closeNotice !== false;
  }

  function beforeUnload(event) {
    const api = window.PageAPI;
    if (closing || !project.dirty || (closeNotice && api && typeof api.close_window === 'function')) return;
    event.preventDefault();
    event.returnValue = '';
  }

  // ---- start -------------------------------------------------------------------

  // The saver keeps this beside the draft.
  function record() {
    return project;
  }

  // The descriptor kept with the restored draft, checked field by field.
  function restore(raw) {
    project = newDescriptor();
    if (isObject(raw) && typeof raw.key === 'string' && raw.key) {
      project.key = raw.key;
      project.path = typeof raw.path === 'string' ? raw.path : '';
      project.dirty = raw.dirty === true;
      project.extra = isObject(raw.extra) ? raw.extra : {};
      project.files = fileStates(isObject(raw.files)
        ? Object.entries(raw.files).map(([path, state]) => ({ path, state })) : []);
    }
    refresh();
    // The counted files' marks belong to the descriptor, which comes after the draft.
    app.countsChanged();
  }

  function init(appApi) {
    app = appApi;
    app.onChange(() => {
      project.dirty = true;
      refresh();
    });
    app.guardGenerate(guardGenerate);
    app.onGenerated(path => { noteGenerated(path); });
    byId('open-project').addEventListener('click', () => openProject('open_project'));
    byId('save-project').addEventListener('click', () => save(false));
    byId('save-project-as').addEventListener('click', () => save(true));
    byId('recent-projects').addEventListener('click', showRecent);
    byId('new-project').addEventListener('click', newProject);
    window.addEventListener('pageapi-close-requested', closeRequested);
    // The system closes the window without a question (a session's end):
    // the draft is written first, then the window goes.
    window.addEventListener('pageapi-close-forced', () => { if (!closing) closeWindow(); });
    window.addEventListener('beforeunload', beforeUnload);
    document.addEventListener('keydown', event => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey || document.querySelector('dialog[open]')) return;
      // By key position, so the Ukrainian layout works too.
      if (event.code === 'KeyO' && !event.shiftKey) openProject('open_project');
      else if (event.code === 'KeyS') save(event.shiftKey);
      else return;
      event.preventDefault();
    });
  }

  K.project = { offer, init, restore, record, fileState, filesCounted, parseProject, projectText, payloadFault, FORMAT, VERSION };
})(window.Kartavel);
