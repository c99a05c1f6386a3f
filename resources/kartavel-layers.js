// The layers panel: asks the app to let the planner pick GeoJSON files,
// shows their summaries (unreadable files as errors), and turns a layer,
// or all readable ones, into feature types of the catalogue. A file also
// counted exactly shows the exact figures in place of the quick estimate,
// and is one layer in every count, not two.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, clear, byId } = K.dom;
  const M = K.model;

  let app = null;
  // The app's notice when more files were chosen than one import reads; it
  // may come before or after the import's answer.
  let chosen = null;
  let lastImport = null;   // {records, failed} of the import last shown

  function layers() {
    return app.draft().layers;
  }

  // The exact record of a summary's file (a GeoJSON file holds one layer),
  // or null. Summaries carry no folder, so the file name is what matches.
  function exactRecord(summary, records) {
    return records.find(r => r.filename === summary.filename) || null;
  }

  // What the layers tab shows, each layer once: every exact record (when the
  // build shows them), and each summary no exact record stands for.
  // {all, failed}.
  function tally(draft, withExact) {
    const exact = withExact ? draft.inspected : [];
    const alone = draft.layers.filter(l => !exactRecord(l, exact));
    const shown = [...exact, ...alone];
    return { all: shown.length, failed: shown.filter(l => l.error !== null).length };
  }

  function catalogueCodes() {
    return new Set(app.draft().types.map(t => t.code.trim()));
  }

  function number(value, digits) {
    if (typeof value !== 'number' || !isFinite(value)) return '—';
    return value.toLocaleString('uk-UA', { minimumFractionDigits: digits, maximumFractionDigits: digits });
  }

  function note(text) {
    byId('layers-note').textContent = text;
  }

  // A long file name may wrap after "_", "." or "-" rather than mid-word.
  function breakable(name) {
    return name.split(/(?<=[_.-])/).flatMap((part, i) => (i ? [h('wbr'), part] : [part]));
  }

  // A figure from the first 64 KiB: marked as the estimate it is.
  function estimate(content) {
    return [h('span', { class: 'estimate-mark', title: 'Оцінка за першими 64 КіБ файлу', text: '≈ ' }), content];
  }

  function layerRow(layer, codes) {
    const file = h('td', { class: 'file' }, h('span', { class: 'file-name', title: layer.filename }, breakable(layer.filename)));
    const exact = exactRecord(layer, app.draft().inspected);
    if (exact && exact.error === null) return exactRow(layer, exact, file, codes);
    if (layer.error !== null) {
      return h('tr', { class: 'row-error' }, file,
        h('td', { colspan: '5', class: 'error-text' },
          h('strong', { text: 'Помилка читання: ' }), layer.error),
        h('td', { class: 'actions-col' }));
    }
    const gm = M.GM_BY_GEOJSON[layer.geom_type];
    const geometry = h('td', { class: 'geom' },
      gm ? layer.geom_type : h('span', { class: 'muted', text: 'невідома' }),
      gm ? h('span', { class: 'geom-gm', text: '→ ' + gm }) : null);
    const fields = layer.attrs.length
      ? h('td', { class: 'fields', title: layer.attrs.join(', ') }, estimate(layer.attrs.join(', ')))
      : h('td', { class: 'fields muted', text: 'немає' });
    return h('tr', null, file,
      h('td', { class: 'num', text: number(layer.size_kb, 1) }),
      h('td', { class: 'num' }, estimate(number(layer.feat_count, 0))),
      geometry,
      h('td', { class: 'mono', text: layer.crs || '—' }),
      fields,
      h('td', { class: 'actions-col' }, action(layer.filename, codes.has(layer.code.trim()), () => toCatalogue([layer]))));
  }

  // The summary's row with the exact count's figures.
  function exactRow(layer, exact, file, codes) {
    const names = exact.fields.map(f => f.name);
    const code = K.inspect.typeCode(exact);
    const known = codes.has(code) || codes.has(layer.code.trim());
    return h('tr', { class: 'row-exact', title: 'Цифри точного підрахунку' }, file,
      h('td', { class: 'num', text: number(layer.size_kb, 1) }),
      h('td', { class: 'num', text: number(exact.feature_count, 0) }),
      K.inspect.geometryCell(exact),
      h('td', { class: 'mono', text: exact.epsg === null ? '—' : 'EPSG:' + exact.epsg }),
      names.length ? h('td', { class: 'fields', title: names.join(', '), text: names.join(', ') })
        : h('td', { class: 'fields muted', text: 'немає' }),
      h('td', { class: 'actions-col' }, action(layer.filename, known, () => toCatalogue([layer]))));
  }

  function action(filename, known, onclick) {
    return h('button', {
      type: 'button', class: 'btn btn-small', disabled: known,
      'aria-label': known ? 'Шар ' + filename + ' уже в каталозі' : 'Додати шар ' + filename + ' у каталог як тип',
      onclick,
    }, known ? 'У каталозі' : '→ У каталог');
  }

  function render() {
    const body = byId('layers-body');
    clear(body);
    const codes = catalogueCodes();
    for (const layer of layers()) body.append(layerRow(layer, codes));
    const empty = layers().length === 0;
    byId('layers-empty').hidden = !empty;
    byId('layers-table').hidden = empty;
    byId('layers-to-types').disabled = typesFor(layers(), codes).types.length === 0;
    byId('layers-legend').hidden = empty;
    byId('layers-clear').disabled = empty;
  }

  // A type for each readable layer whose code the catalogue (codes) lacks; a
  // file counted exactly gives the typed attributes of its exact record.
  // {types, skipped}: skipped counts the layers already in the catalogue.
  function typesFor(candidates, catalogued) {
    const codes = new Set(catalogued);
    const fresh = [];
    let skipped = 0;
    for (const layer of candidates) {
      const exact = exactRecord(layer, app.draft().inspected);
      const usable = exact && exact.error === null ? exact : null;
      if (!usable && layer.error !== null) continue;
      const code = usable ? K.inspect.typeCode(usable) : layer.code.trim();
      if (codes.has(code) || codes.has(layer.code.trim())) {
        skipped += 1;
        continue;
      }
      codes.add(code);
      fresh.push(usable ? K.inspect.typeFrom(usable, { observed: true }) : M.typeFromLayer(layer));
    }
    return { types: fresh, skipped };
  }

  function toCatalogue(candidates) {
    const { types: fresh, skipped } = typesFor(candidates, catalogueCodes());
    if (fresh.length) K.catalogue.addTypes(fresh);
    let text = fresh.length
      ? 'Додано в каталог: ' + K.words.count(fresh.length, 'type') + '.'
      : 'Нових типів немає.';
    if (skipped) text += ' Уже в каталозі: ' + K.words.count(skipped, 'layer') + '.';
    note(text);
    render();
  }

  // A re-imported file replaces its earlier summary; new files go last.
  function merge(records) {
    const list = layers();
    for (const record of records) {
      const at = list.findIndex(l => l.filename === record.filename);
      if (at >= 0) list[at] = record;
      else list.push(record);
    }
  }

  function noteImport() {
    const { records, failed } = lastImport;
    let text = chosen !== null && chosen > records
      ? 'Вибрано ' + K.words.count(chosen, 'file') + '; імпортовано перші ' + records + '.'
      : 'Імпортовано: ' + K.words.count(records, 'file') + '.';
    if (failed) text += ' З помилкою: ' + failed + '.';
    note(text);
  }

  function onImportLimit(event) {
    const detail = event.detail;
    if (!detail || !Number.isInteger(detail.chosen)) return;
    chosen = detail.chosen;
    if (lastImport) noteImport();
  }

  async function importLayers() {
    chosen = null;
    lastImport = null;
    const errorBox = byId('import-error');
    errorBox.hidden = true;
    note('');
    byId('import-progress').hidden = false;
    let outcome;
    try {
      outcome = M.parseImport(await app.call('import_geojson'));
    } catch (error) {
      outcome = { kind: 'failed', message: app.errorText(error), trace: '' };
    } finally {
      byId('import-progress').hidden = true;
    }
    if (outcome.kind === 'cancelled') {
      note('Файли не вибрано — нічого не змінилося.');
    } else if (outcome.kind === 'failed') {
      clear(errorBox);
      errorBox.append(h('strong', { text: 'Не вдалося імпортувати шари. ' }), outcome.message);
      if (outcome.trace) {
        errorBox.append(h('details', null, h('summary', { text: 'Технічні подробиці' }), h('pre', { text: outcome.trace })));
      }
      errorBox.hidden = false;
    } else {
      merge(outcome.records);
      lastImport = { records: outcome.records.length, failed: outcome.records.filter(r => r.error !== null).length };
      noteImport();
      app.changed();
      render();
      app.countsChanged();
    }
  }

  function init(appApi) {
    app = appApi;
    byId('import-layers').addEventListener('click', () => app.exclusive(importLayers));
    window.addEventListener('pageapi-import-limit', onImportLimit);
    byId('layers-to-types').addEventListener('click', () => toCatalogue(layers()));
    byId('layers-clear').addEventListener('click', () => {
      const removed = layers().length;
      layers().length = 0;
      note('Список шарів очищено.');
      app.changed();
      render();
      app.countsChanged();
      K.history.toast('Видалено ' + K.words.count(removed, 'layer'));
    });
  }

  K.layers = { init, render, tally };
})(window.Kartavel);
