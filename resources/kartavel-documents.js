// Where documents go and showing them: the summary names the folder the
// app will write to, "Показати в теці" opens a written document's folder,
// and a document or folder that the system could not open is reported
// (the app's "open-failed" notice) instead of passing in silence. A
// document changed since the app wrote it is never replaced unasked: the
// planner replaces it, keeps a copy first, or stops.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId, confirmDialog } = K.dom;

  let app = null;

  // Asks the app where the next document goes; the folder is not created.
  async function refresh() {
    const node = byId('summary-folder');
    try {
      const folder = await app.call('output_folder');
      node.textContent = typeof folder === 'string' && folder ? folder : '—';
    } catch (error) {
      node.textContent = '—';
    }
  }

  function showFolder(path) {
    app.exclusive(async () => {
      try {
        await app.call('show_in_folder', path);
      } catch (error) {
        app.showResult('error', h('strong', { text: 'Не вдалося показати теку. ' }), app.errorText(error));
      }
    });
  }

  function openFailed(event) {
    const detail = event.detail || {};
    const message = typeof detail.message === 'string' ? detail.message : 'Не вдалося відкрити файл.';
    app.showResult('error', h('span', { class: 'result-message', id: 'open-failed', text: message }));
  }

  function fileName(path) {
    return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
  }

  // The folder's own separator: a Windows folder's is "\".
  function joined(folder, name) {
    const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
  }

  // {exists, edited} of the file at path, or {error}.
  async function documentState(path) {
    try {
      const state = JSON.parse(await app.call('document_state', path));
      if (state && typeof state.error === 'string') return { error: state.error };
      if (state && typeof state.exists === 'boolean' && typeof state.edited === 'boolean') return state;
      return { error: 'програма повернула неочікувану відповідь' };
    } catch (error) {
      return { error: app.errorText(error) };
    }
  }

  // Before generate: the document it would replace, changed by hand since
  // the app wrote it (or of unknown state), is replaced only when the
  // planner says so, with a copy kept first when asked. A shell without the
  // question (an older one) writes as it always has.
  async function guardEdited() {
    if (!window.PageAPI || typeof window.PageAPI.document_state !== 'function') return true;
    let folder;
    try {
      folder = await app.call('output_folder');
    } catch (error) {
      folder = null;
    }
    // Without a folder generate fails on its own and says why.
    if (typeof folder !== 'string' || folder === '') return true;
    const name = K.model.documentFileName(app.draft().meta);
    const path = joined(folder, name);
    const state = await documentState(path);
    if (!state.error && !(state.exists && state.edited)) return true;
    const choice = await confirmDialog({
      title: state.error ? 'Чи змінено документ?' : 'Документ змінено',
      text: state.error
        ? 'Не вдалося з\'ясувати, чи документ «' + name + '» змінено після формування (' + state.error + '). ' +
          'Якщо ви правили його, збережіть копію.'
        : 'Документ «' + name + '» змінено після формування.\nНовий документ замінить його разом з цими змінами, ' +
          'якщо не зберегти копію.',
      accept: 'Зберегти копію і замінити', extra: 'Замінити',
    });
    if (choice === 'extra') return true;
    if (choice !== true) return false;
    let kept;
    try {
      kept = JSON.parse(await app.call('keep_edited_copy', path));
    } catch (error) {
      kept = { error: app.errorText(error) };
    }
    if (!kept || typeof kept.path !== 'string' || kept.path === '') {
      const why = kept && typeof kept.error === 'string' ? kept.error : 'програма повернула неочікувану відповідь';
      app.showResult('error', h('strong', { text: 'Документ не сформовано: копію зміненого документа не збережено. ' }),
        h('span', { class: 'result-message', id: 'result-message', text: why }));
      return false;
    }
    return 'Змінений документ збережено як «' + fileName(kept.path) + '».';
  }

  function init(api) {
    app = api;
    window.addEventListener('pageapi-open-failed', openFailed);
    app.guardGenerate(guardEdited);
  }

  K.documents = { init, refresh, showFolder };
})(window.Kartavel);
