// The XML exports beside the document: the feature catalogue as ISO 19110
// (the payload generate gets goes to export_catalogue) and the metadata
// record as ISO 19115-3 (export_metadata, with every filled field of the
// "Документ" tab whatever its setting). Each answer is shown as generate's
// is, with buttons that open the written file and show its folder.
'use strict';

(function (K) {
  const { h, byId } = K.dom;
  const M = K.model;
  let app = null;

  // op's answer has generate's form: "ok:" + path or "error:" + message.
  function exportXml(op, payload, texts) {
    return app.exclusive(async () => {
      app.showResult('busy', h('span', { class: 'spinner', 'aria-hidden': 'true' }), texts.busy);
      let outcome;
      try {
        outcome = M.parseGenerate(await app.call(op, JSON.stringify(payload)));
      } catch (error) {
        outcome = { ok: false, message: app.errorText(error) };
      }
      if (outcome.ok) {
        app.showResult('ok',
          h('strong', { text: texts.done }),
          h('span', { class: 'result-path mono', id: 'result-path', text: outcome.path }),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'open-document',
            onclick: () => app.openDocument(outcome.path),
          }, texts.open),
          h('button', {
            type: 'button', class: 'btn btn-small', 'data-bridge': '', id: 'show-in-folder',
            onclick: () => K.documents.showFolder(outcome.path),
          }, 'Показати в теці'));
      } else {
        app.showResult('error', h('strong', { text: texts.failed }),
          h('span', { class: 'result-message', id: 'result-message', text: outcome.message }));
      }
      // As after generate: the folder may have changed.
      K.documents.refresh();
    });
  }

  function exportCatalogue() {
    return exportXml('export_catalogue', M.buildPayload(app.draft()), {
      busy: 'Записуємо каталог ISO 19110…', done: 'Каталог ISO 19110 записано: ',
      open: 'Відкрити каталог', failed: 'Каталог не записано. ',
    });
  }

  function exportMetadata() {
    return exportXml('export_metadata', M.buildPayload(app.draft(), { forMetadata: true }), {
      busy: 'Записуємо метадані ISO 19115…', done: 'Метадані ISO 19115 записано: ',
      open: 'Відкрити метадані', failed: 'Метадані не записано. ',
    });
  }

  K.exporter = {
    init(api) {
      app = api;
      byId('export-catalogue').addEventListener('click', exportCatalogue);
      byId('export-metadata').addEventListener('click', exportMetadata);
    },
  };
})(window.Kartavel);
