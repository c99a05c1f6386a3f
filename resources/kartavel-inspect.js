// Exact inspection of layers: asks the app to read every feature of the
// files the planner picks (any vector format), shows progress with a cancel,
// lists the exact figures, turns an inspected layer into a typed feature
// type, and proposes the project's extent and coordinate system from them.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const EXTENT_DIGITS = 4;

  // ---- pure: records, types, proposals ------------------------------------

  function text(value) {
    return typeof value === 'string' ? value : null;
  }

  function count(value) {
    return typeof value === 'number' && isFinite(value) ? value : null;
  }

  function box(value) {
    return Array.isArray(value) && value.length === 4 && value.every(v => typeof v === 'number' && isFinite(v))
      ? value.slice() : null;
  }

  // One record from inspect_layers (or a stored draft), field by field; null
  // when it is not a record at all.
  function record(raw) {
    if (!raw || typeof raw !== 'object') return null;
    const fields = Array.isArray(raw.fields) ? raw.fields.filter(f => f && typeof f === 'object').map(f => ({
      name: text(f.name) || '', type: text(f.type) || '', ogr_type: text(f.ogr_type) || '',
      nulls: count(f.nulls) || 0, max_length: count(f.max_length),
    })) : [];
    return {
      path: text(raw.path) || '', filename: text(raw.filename) || '', layer: text(raw.layer),
      driver: text(raw.driver), feature_count: count(raw.feature_count), geometry_type: text(raw.geometry_type),
      gm_type: text(raw.gm_type), crs_name: text(raw.crs_name), epsg: count(raw.epsg),
      extent: box(raw.extent), extent_wgs84: box(raw.extent_wgs84), encoding: text(raw.encoding), fields,
      error: raw.error === null || raw.error === undefined ? null : String(raw.error),
    };
  }

  // The answer of inspect_layers: the records, or null for text that is not an array.
  function parseAnswer(answer) {
    let list;
    try {
      list = JSON.parse(answer);
    } catch (e) {
      return null;
    }
    return Array.isArray(list) ? list.map(record).filter(Boolean) : null;
  }

  function typeCode(layer) {
    return (layer.layer || layer.filename).trim();
  }

  // A feature type with every field as a typed attribute: a field without
  // nulls is mandatory ("1"), any other optional ("0..1").
  function typeFrom(layer) {
    return K.model.newType({
      code: typeCode(layer),
      typeName: typeCode(layer),
      geometry_type: layer.gm_type || '',
      attributes: layer.fields.map(f => ({ memberName: f.name, type: f.type, cardinality: f.nulls === 0 ? '1' : '0..1' })),
    });
  }

  function extentText(b) {
    return b.map(v => v.toFixed(EXTENT_DIGITS)).join(', ') + ' (WGS 84)';
  }

  // What "fill from layers" would write: bbox from the union of the layers'
  // WGS 84 extents (null when none has one); epsg when every layer with a
  // code has the same one (null otherwise), and whether they disagreed.
  function proposal(records) {
    const readable = records.filter(r => r.error === null);
    const extents = readable.map(r => r.extent_wgs84).filter(Boolean);
    const union = extents.length ? extents.reduce((u, b) => [
      Math.min(u[0], b[0]), Math.min(u[1], b[1]), Math.max(u[2], b[2]), Math.max(u[3], b[3])]) : null;
    const codes = [...new Set(readable.map(r => r.epsg).filter(c => c !== null))];
    return {
      bbox: union ? extentText(union) : null,
      epsg: codes.length === 1 ? codes[0] : null,
      crsDisagree: codes.length > 1,
    };
  }

  // The coordinate system as the project form writes it: the listed
  // option with that code, or GDAL's name with the code.
  function crsText(epsg, records) {
    const tag = '(EPSG:' + epsg + ')';
    const option = Array.from(document.querySelectorAll('#crs-list option')).find(o => o.value.endsWith(tag));
    if (option) return option.value;
    const named = records.find(r => r.epsg === epsg && r.crs_name);
    return (named ? named.crs_name + ' ' : '') + tag;
  }

  // ---- the panel -------------------------------------------------------------

  const { h, clear, byId } = K.dom;
  let app = null;

  function inspected() {
    return app.draft().inspected;
  }

  function catalogueCodes() {
    return new Set(app.draft().types.map(t => t.code.trim()));
  }

  function note(value) {
    byId('inspect-note').textContent = value;
  }

  function number(value) {
    return value === null ? '—' : value.toLocaleString('uk-UA');
  }

  function fieldItem(f) {
    const parts = [f.type || f.ogr_type, 'порожніх: ' + number(f.nulls)];
    if (f.max_length !== null) parts.push('найдовше: ' + number(f.max_length) + ' симв.');
    return h('li', null, h('span', { class: 'field-name', text: f.name }), ' — ' + parts.join(', '));
  }

  function fileCell(layer) {
    const showLayer = layer.layer !== null && layer.filename.replace(/\.[^.]*$/, '') !== layer.layer;
    return h('td', { class: 'file' },
      h('span', { class: 'file-name', title: layer.path, text: layer.filename }),
      showLayer ? h('span', { class: 'layer-name', text: 'шар «' + layer.layer + '»' }) : null,
      layer.driver ? h('span', { class: 'muted small', text: layer.driver + (layer.encoding ? ', ' + layer.encoding : '') }) : null);
  }

  function row(layer, codes) {
    if (layer.error !== null) {
      return h('tr', { class: 'row-error' }, fileCell(layer),
        h('td', { colspan: '5', class: 'error-text' }, h('strong', { text: 'Не перевірено: ' }), layer.error),
        h('td', { class: 'actions-col' }));
    }
    const crs = layer.crs_name === null ? h('span', { class: 'muted', text: 'не вказана' })
      : [layer.crs_name, h('span', { class: 'geom-gm', text: layer.epsg === null ? 'EPSG не визначено' : 'EPSG:' + layer.epsg })];
    const known = codes.has(typeCode(layer));
    return h('tr', null, fileCell(layer),
      h('td', { class: 'num', text: number(layer.feature_count) }),
      h('td', { class: 'geom' }, layer.geometry_type,
        layer.gm_type ? h('span', { class: 'geom-gm', text: '→ ' + layer.gm_type }) : null),
      h('td', null, crs),
      h('td', { class: 'mono extent', text: layer.extent_wgs84 ? extentText(layer.extent_wgs84) : '—' }),
      h('td', { class: 'fields' }, layer.fields.length ? h('ul', { class: 'field-list' }, layer.fields.map(fieldItem))
        : h('span', { class: 'muted', text: 'немає' })),
      h('td', { class: 'actions-col' }, h('button', {
        type: 'button', class: 'btn btn-small', disabled: known,
        'aria-label': known ? 'Шар ' + typeCode(layer) + ' уже в каталозі' : 'Додати шар ' + typeCode(layer) + ' у каталог як тип',
        onclick: () => toCatalogue(layer),
      }, known ? 'У каталозі' : '→ У каталог')));
  }

  function render() {
    const body = byId('inspect-body');
    clear(body);
    const codes = catalogueCodes();
    for (const layer of inspected()) body.append(row(layer, codes));
    const empty = inspected().length === 0;
    byId('inspect-empty').hidden = !empty;
    byId('inspect-table').hidden = empty;
    byId('inspect-fill').disabled = !inspected().some(r => r.error === null && (r.extent_wgs84 || r.epsg !== null));
    byId('inspect-clear').disabled = empty;
  }

  function toCatalogue(layer) {
    K.catalogue.addTypes([typeFrom(layer)]);
    note('Додано в каталог тип «' + typeCode(layer) + '» з ' + layer.fields.length + ' атрибутами.');
    app.changed();
    app.countsChanged();
  }

  // A layer inspected again replaces its earlier record; new ones go last.
  function merge(records) {
    const list = inspected();
    for (const r of records) {
      const at = list.findIndex(l => l.path === r.path && l.layer === r.layer);
      if (at >= 0) list[at] = r;
      else list.push(r);
    }
  }

  function showProgress(detail) {
    if (!detail || typeof detail !== 'object') return;
    const done = count(detail.files_done) || 0;
    const total = count(detail.files_total) || 0;
    const bar = byId('inspect-progress-bar');
    bar.max = Math.max(total, 1);
    bar.value = done;
    const current = Array.isArray(detail.current) ? detail.current.filter(c => c && typeof c.filename === 'string') : [];
    let line = 'Файлів: ' + done + ' з ' + total + '; прочитано об\'єктів: ' + number(count(detail.features) || 0);
    if (current.length) line += '. Зараз: ' + current.map(c => c.filename + ' (' + number(count(c.features) || 0) + ')').join(', ');
    byId('inspect-progress-text').textContent = line;
  }

  // `operation`: inspect_layers (files) or inspect_folder (a folder of
  // GeoJSON layers, or a .gdb); both answer the same records.
  async function inspect(operation) {
    note('');
    showProgress({ files_done: 0, files_total: 0, features: 0 });
    byId('inspect-progress-text').textContent = operation === 'inspect_folder' ? 'Вибір теки…' : 'Вибір файлів…';
    byId('inspect-progress').hidden = false;
    byId('inspect-cancel').disabled = false;
    let records;
    try {
      records = parseAnswer(await app.call(operation));
      if (records === null) note('Програма повернула нерозбірну відповідь на перевірку шарів.');
    } catch (error) {
      note('Шари не перевірено: ' + app.errorText(error));
    } finally {
      byId('inspect-progress').hidden = true;
    }
    if (!records) return;
    if (records.length === 0) {
      note('Нових відомостей немає — нічого не змінилося.');
      return;
    }
    // A failure of the operation itself comes as one record without a path.
    if (records.length === 1 && records[0].path === '' && records[0].error !== null) {
      note(records[0].error);
      return;
    }
    merge(records);
    const failed = records.filter(r => r.error !== null).length;
    note('Перевірено шарів: ' + records.length + (failed ? ', з помилкою: ' + failed : '') + '.');
    app.changed();
    render();
  }

  async function cancel() {
    byId('inspect-cancel').disabled = true;
    byId('inspect-progress-text').textContent = 'Скасування…';
    try {
      await app.call('cancel_inspection');
    } catch (error) {
      note('Не вдалося скасувати: ' + app.errorText(error));
    }
  }

  async function fillMeta() {
    const records = inspected();
    const offer = proposal(records);
    const lines = [];
    const meta = app.draft().meta;
    const change = {};
    if (offer.bbox) {
      change.bbox = offer.bbox;
      lines.push('Екстент: ' + offer.bbox + (meta.bbox.trim() ? ' (замість «' + meta.bbox.trim() + '»)' : ''));
    }
    if (offer.epsg !== null) {
      change.crs = crsText(offer.epsg, records);
      lines.push('Система координат: ' + change.crs + (meta.crs.trim() ? ' (замість «' + meta.crs.trim() + '»)' : ''));
    } else if (offer.crsDisagree) {
      lines.push('Системи координат шарів різні — поле «Система координат» не зміниться.');
    }
    if (!Object.keys(change).length) {
      note('У перевірених шарах немає екстенту чи коду EPSG, щоб заповнити відомості.');
      return;
    }
    const sure = await K.dom.confirmDialog({
      title: 'Заповнити відомості про проєкт із шарів?', text: lines.join('\n'), accept: 'Заповнити',
    });
    if (!sure) return;
    Object.assign(meta, change);
    for (const [key, value] of Object.entries(change)) {
      const input = document.querySelector('[data-meta="' + key + '"]');
      if (input) input.value = value;
    }
    note('Відомості про проєкт заповнено з шарів.');
    app.changed();
  }

  function init(appApi) {
    app = appApi;
    byId('inspect-layers').addEventListener('click', () => app.exclusive(() => inspect('inspect_layers')));
    byId('inspect-folder').addEventListener('click', () => app.exclusive(() => inspect('inspect_folder')));
    byId('inspect-cancel').addEventListener('click', cancel);
    byId('inspect-fill').addEventListener('click', fillMeta);
    byId('inspect-clear').addEventListener('click', () => {
      inspected().length = 0;
      note('Список перевірених шарів очищено.');
      app.changed();
      render();
    });
    window.addEventListener('pageapi-inspect-progress', event => showProgress(event.detail));
    window.addEventListener('pageapi-inspect-refused', event => {
      if (event.detail && typeof event.detail.message === 'string') note(event.detail.message);
    });
  }

  // A build that cannot read layers exactly shows no part of inspection.
  function offer(available) {
    byId('inspect-section').hidden = !available;
  }

  K.inspect = { init, offer, render, record, parseAnswer, typeFrom, proposal };
})(window.Kartavel);
