// Where documents go and showing them: the summary names the folder the
// app will write to, "Показати в теці" opens a written document's folder,
// and a document or folder that the system could not open is reported
// (the app's "open-failed" notice) instead of passing in silence.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId } = K.dom;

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

  function init(api) {
    app = api;
    window.addEventListener('pageapi-open-failed', openFailed);
  }

  K.documents = { init, refresh, showFolder };
})(window.Kartavel);
