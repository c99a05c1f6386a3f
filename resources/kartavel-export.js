// The feature catalogue as ISO 19110 XML: the payload that generate gets
// goes to export_catalogue, and the answer is shown as generate's is, with
// buttons that open the written file and show its folder.
'use strict';

(function (K) {
  const { h, byId } = K.dom;
  const M = K.model;
  let app = null;

  function exportCatalogue() {
    return app.exclusive(async () => {
      const payload = M.buildPayload(app.draft());
      app.showResult('busy', h('span', { class: 'spinner', 'aria-hidden': 'true' }), 'Записуємо каталог ISO 19110…');
      let outcome;
      try {
        // Its answer has generate's form: "ok:" + path or "error:" + message.
        outcome = M.parseGenerate(await app.call('export_catalogue', JSON.stringify(payload)));
      } catch (error) {
        outcome = { ok: false, message: app.errorText(error) };
      }
      if (outcome.ok) {
        app.showResult('ok',
          h('strong', { text: 'Каталог ISO 19110 записано: ' }),
          h('span', { class: 'result-path mono', id: 'result-path', text: outcome.path }),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'open-document',
            onclick: () => app.openDocument(outcome.path),
          }, 'Відкрити каталог'),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'show-in-folder',
            onclick: () => K.documents.showFolder(outcome.path),
          }, 'Показати в теці'));
      } else {
        app.showResult('error', h('strong', { text: 'Каталог не записано. ' }),
          h('span', { class: 'result-message', id: 'result-message', text: outcome.message }));
      }
      // As after generate: the folder may have changed.
      K.documents.refresh();
    });
  }

  K.exporter = {
    init(api) {
      app = api;
      byId('export-catalogue').addEventListener('click', exportCatalogue);
    },
  };
})(window.Kartavel);
