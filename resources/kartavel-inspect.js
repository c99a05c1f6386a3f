// The exact count of layers: asks the app to read every feature of the files
// the planner picks (any vector format), shows progress with a cancel, lists
// the exact figures, turns one counted layer or all of them into typed
// feature types, proposes the project's extent and coordinate system from
// them, and offers to count again the files that changed since.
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

  function flag(value) {
    return typeof value === 'boolean' ? value : null;
  }

  // The inspected path's size and modification time, which tell on opening
  // a project whether the file changed since.
  function stamp(value) {
    return value && typeof value === 'object' && Number.isFinite(value.size_bytes) && Number.isFinite(value.modified_ms)
      ? { size_bytes: value.size_bytes, modified_ms: value.modified_ms } : null;
  }

  // A domain's code or bound: a text or a number.
  function scalar(value) {
    return typeof value === 'string' || (typeof value === 'number' && isFinite(value)) ? value : null;
  }

  function domain(raw) {
    if (!raw || typeof raw !== 'object' || !['coded', 'range', 'glob'].includes(raw.kind)) return null;
    const out = { name: text(raw.name) || '', description: text(raw.description) || '', kind: raw.kind };
    if (raw.kind === 'coded') {
      out.values = Array.isArray(raw.values) ? raw.values.filter(v => v && typeof v === 'object')
        .map(v => ({ code: scalar(v.code), label: text(v.label) || '' })) : [];
    } else if (raw.kind === 'range') {
      out.min = scalar(raw.min);
      out.max = scalar(raw.max);
      out.min_inclusive = raw.min_inclusive !== false;
      out.max_inclusive = raw.max_inclusive !== false;
    } else {
      out.glob = text(raw.glob) || '';
    }
    return out;
  }

  // One record from inspect_layers (or a stored draft or project file), field
  // by field; null when it is not a record at all. Every figure the app
  // gives is kept, so a project file holds the records as they were read.
  function record(raw) {
    if (!raw || typeof raw !== 'object') return null;
    const fields = Array.isArray(raw.fields) ? raw.fields.filter(f => f && typeof f === 'object').map(f => ({
      name: text(f.name) || '', alias: text(f.alias), type: text(f.type) || '', ogr_type: text(f.ogr_type) || '',
      width: count(f.width), precision: count(f.precision), nullable: flag(f.nullable), domain: domain(f.domain),
      nulls: count(f.nulls) || 0, max_length: count(f.max_length),
    })) : [];
    return {
      path: text(raw.path) || '', filename: text(raw.filename) || '', layer: text(raw.layer), alias: text(raw.alias),
      driver: text(raw.driver), feature_count: count(raw.feature_count), geometry_type: text(raw.geometry_type),
      gm_type: text(raw.gm_type), crs_name: text(raw.crs_name), epsg: count(raw.epsg),
      extent: box(raw.extent), extent_wgs84: box(raw.extent_wgs84), encoding: text(raw.encoding),
      stamp: stamp(raw.stamp), fields, note: text(raw.note),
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

  // A layer's code in the catalogue: its name, else its file's without the extension.
  function typeCode(record) {
    return (record.layer || record.filename.replace(/\.[^.]*$/, '')).trim();
  }

  // A table without a geometry column (a classifier), as the app marks it.
  const NO_GEOMETRY = '\u2014';

  function isTable(record) {
    return record.gm_type === NO_GEOMETRY;
  }

  // The listed values of a field's coded domain, in the domain's order.
  function domainValues(domain) {
    return domain && domain.kind === 'coded' ? domain.values : [];
  }

  // The one mapping from a record (record() above) to a feature type, for
  // the layers' buttons and for a template database alike. What the format
  // declares comes first: the layer's alias as typeName and as the type's
  // name in the document, a text's declared width as its length, the
  // field's alias as its definition, a coded domain as its listed values,
  // a field declared not nullable as mandatory ("1"). With observed (the
  // record comes from reading every feature) a field that no feature of a
  // non-empty layer left empty is mandatory too; an empty layer shows
  // nothing, so its fields stay as declared.
  function typeFrom(record, { observed }) {
    const code = typeCode(record);
    const alias = (record.alias || '').trim();
    const seen = observed && record.feature_count > 0;
    return K.model.newType({
      code,
      designation: alias !== code ? alias : '',
      typeName: alias || code,
      geometry_type: isTable(record) ? '' : record.gm_type || '',
      attributes: record.fields.map(f => {
        const fieldAlias = (f.alias || '').trim();
        return {
          memberName: f.name,
          type: f.type,
          length: f.type === 'CharacterString' && f.width > 0 ? String(f.width) : '',
          cardinality: f.nullable === false || (seen && f.nulls === 0) ? '1' : '0..1',
          designation: fieldAlias !== f.name ? fieldAlias : '',
          values: domainValues(f.domain),
        };
      }),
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

  // The list after a count: the records of each path counted again take the
  // place of all its earlier ones (a layer gone from a file goes from the
  // list too); records of new paths go last.
  function mergeRecords(list, records) {
    const fresh = new Map();
    for (const r of records) {
      if (!fresh.has(r.path)) fresh.set(r.path, []);
      fresh.get(r.path).push(r);
    }
    const out = [];
    const placed = new Set();
    for (const old of list) {
      if (!fresh.has(old.path)) out.push(old);
      else if (!placed.has(old.path)) {
        placed.add(old.path);
        out.push(...fresh.get(old.path));
      }
    }
    for (const [path, group] of fresh) if (!placed.has(path)) out.push(...group);
    return out;
  }

  // The types to add for the readable records whose code the catalogue
  // (codes) lacks, each code once, and how many were there already.
  function typesFor(records, codes) {
    const seen = new Set(codes);
    const types = [];
    let known = 0;
    for (const r of records) {
      if (r.error !== null) continue;
      const code = typeCode(r);
      if (seen.has(code)) {
        known += 1;
        continue;
      }
      seen.add(code);
      types.push(typeFrom(r, { observed: true }));
    }
    return { types, known };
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
  let offered = true;         // the build counts layers exactly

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

  const STATE_WORDS = { changed: 'змінено', missing: 'файлу немає' };
  const STATE_HINTS = {
    changed: 'Файл змінився після підрахунку: цифри можуть бути застарілими',
    missing: 'Файлу немає там, де його підраховано',
  };

  // One end of a range domain as the planner reads it.
  function bound(value) {
    return typeof value === 'number' ? value.toLocaleString('uk-UA') : String(value);
  }

  // What a field's domain allows, in a few words: "перелік: 12 значень",
  // "діапазон: від 0 до 1 000", "шаблон: …".
  function domainHint(domain) {
    if (domain.kind === 'coded') return 'перелік: ' + K.words.count(domain.values.length, 'value');
    if (domain.kind === 'glob') return 'шаблон: ' + domain.glob;
    const ends = [];
    if (domain.min !== null) ends.push((domain.min_inclusive ? 'від ' : 'понад ') + bound(domain.min));
    if (domain.max !== null) ends.push((domain.max_inclusive ? 'до ' : 'менше ') + bound(domain.max));
    return 'діапазон' + (ends.length ? ': ' + ends.join(' ') : '');
  }

  function fieldItem(f) {
    const parts = [f.type || f.ogr_type, 'порожніх: ' + number(f.nulls)];
    if (f.max_length !== null) parts.push('найдовше: ' + number(f.max_length) + ' симв.');
    if (f.domain) parts.push(domainHint(f.domain));
    const title = f.domain ? 'Домен «' + f.domain.name + '»' + (f.domain.description ? ': ' + f.domain.description : '') : null;
    return h('li', { title }, h('span', { class: 'field-name', text: f.name }), ' — ' + parts.join(', '));
  }

  function fileCell(layer) {
    const showLayer = layer.layer !== null && layer.filename.replace(/\.[^.]*$/, '') !== layer.layer;
    const alias = (layer.alias || '').trim();
    const named = [showLayer ? 'шар «' + layer.layer + '»' : '', alias].filter(Boolean).join(' — ');
    const state = K.project.fileState(layer.path);
    return h('td', { class: 'file' },
      h('span', { class: 'file-name', title: layer.path, text: layer.filename }),
      named ? h('span', { class: 'layer-name', text: named }) : null,
      layer.driver ? h('span', { class: 'muted small', text: layer.driver + (layer.encoding ? ', ' + layer.encoding : '') }) : null,
      state ? h('span', { class: 'file-state file-' + state, title: STATE_HINTS[state], text: STATE_WORDS[state] }) : null);
  }

  // A table (a classifier) has no geometry by design; a spatial layer may
  // have had none in any feature.
  function geometryCell(layer) {
    if (!layer.geometry_type) return h('td', { class: 'geom' }, h('span', { class: 'muted', text: 'невідома' }));
    if (isTable(layer)) return h('td', { class: 'geom' }, h('span', { class: 'muted', text: 'таблиця без геометрії' }));
    if (layer.geometry_type === 'None') return h('td', { class: 'geom' }, h('span', { class: 'muted', text: 'геометрії немає' }));
    return h('td', { class: 'geom' }, layer.geometry_type,
      layer.gm_type ? h('span', { class: 'geom-gm', text: '→ ' + layer.gm_type }) : null);
  }

  function row(layer, codes) {
    if (layer.error !== null) {
      return h('tr', { class: 'row-error' }, fileCell(layer),
        h('td', { colspan: '5', class: 'error-text' }, h('strong', { text: 'Не прочитано: ' }), layer.error),
        h('td', { class: 'actions-col' }));
    }
    const crs = isTable(layer) ? h('span', { class: 'muted', text: '—' })
      : layer.crs_name === null ? h('span', { class: 'muted', text: 'не вказана' })
        : [layer.crs_name, h('span', { class: 'geom-gm', text: layer.epsg === null ? 'EPSG не визначено' : 'EPSG:' + layer.epsg })];
    const known = codes.has(typeCode(layer));
    return h('tr', null, fileCell(layer),
      h('td', { class: 'num', text: number(layer.feature_count) }),
      geometryCell(layer),
      h('td', null, crs),
      h('td', { class: 'mono extent', text: layer.extent_wgs84 ? extentText(layer.extent_wgs84) : '—' }),
      h('td', { class: 'fields' }, layer.fields.length ? h('ul', { class: 'field-list' }, layer.fields.map(fieldItem))
        : h('span', { class: 'muted', text: 'немає' }),
      layer.note ? h('p', { class: 'layer-note', text: layer.note }) : null),
      h('td', { class: 'actions-col' }, h('button', {
        type: 'button', class: 'btn btn-small', disabled: known,
        'aria-label': known ? 'Шар ' + typeCode(layer) + ' уже в каталозі' : 'Додати шар ' + typeCode(layer) + ' у каталог як тип',
        onclick: () => toCatalogue([layer]),
      }, known ? 'У каталозі' : '→ У каталог')));
  }

  // The paths of the counted files in a given state since the project was opened.
  function pathsIn(state) {
    return [...new Set(inspected().map(r => r.path))].filter(p => K.project.fileState(p) === state);
  }

  function fileNames(paths) {
    return paths.map(p => {
      const r = inspected().find(l => l.path === p);
      return r && r.filename ? r.filename : p;
    }).join(', ');
  }

  // The offer to count again what changed, and the word on what is gone.
  function renderStale() {
    const box = byId('inspect-stale');
    clear(box);
    const changed = pathsIn('changed');
    const missing = pathsIn('missing');
    if (changed.length) {
      box.append(h('p', null, 'Після підрахунку змінено: ' + K.words.count(changed.length, 'file') + ' (' + fileNames(changed) + ').',
        h('button', { type: 'button', class: 'btn btn-small', id: 'inspect-again', 'data-bridge': '',
          disabled: app.busy(), onclick: () => app.exclusive(() => inspectAgain(changed)) }, 'Підрахувати знову')));
    }
    if (missing.length) {
      box.append(h('p', null, 'Немає на місці: ' + K.words.count(missing.length, 'file') + ' (' + fileNames(missing) +
        '). У таблиці — цифри останнього підрахунку.'));
    }
    box.hidden = !changed.length && !missing.length;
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
    byId('inspect-to-types').disabled = typesFor(inspected(), codes).types.length === 0;
    byId('inspect-clear').disabled = empty;
    renderStale();
  }

  // Adds a type for each of the layers the catalogue lacks: one change, so
  // one undo step takes them all back.
  function toCatalogue(layers) {
    const { types, known } = typesFor(layers, catalogueCodes());
    if (types.length) K.catalogue.addTypes(types);
    if (types.length === 1) {
      note('Додано в каталог тип «' + types[0].code + '»: ' + K.words.count(types[0].attributes.length, 'attribute') + '.');
    } else {
      note((types.length ? 'Додано в каталог: ' + K.words.count(types.length, 'type') + '.' : 'Нових типів немає.') +
        (known ? ' Уже в каталозі: ' + K.words.count(known, 'layer') + '.' : ''));
    }
    app.changed();
    app.countsChanged();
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

  // Runs one count over the bridge and takes in its records; opening is
  // what the progress line says until the first notice comes.
  async function runCount(op, args, opening) {
    note('');
    showProgress({ files_done: 0, files_total: 0, features: 0 });
    byId('inspect-progress-text').textContent = opening;
    byId('inspect-progress').hidden = false;
    byId('inspect-cancel').disabled = false;
    let records;
    try {
      records = parseAnswer(await app.call(op, ...args));
      if (records === null) note('Програма повернула нерозбірну відповідь на підрахунок шарів.');
    } catch (error) {
      note('Шари не підраховано: ' + app.errorText(error));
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
    const list = inspected();
    list.splice(0, list.length, ...mergeRecords(list, records));
    K.project.filesCounted(records.map(r => r.path));
    const failed = records.filter(r => r.error !== null).length;
    note('Підраховано: ' + K.words.count(records.length, 'layer') + (failed ? ', з помилкою: ' + failed : '') + '.');
    app.changed();
    app.countsChanged();
  }

  // Files picked in a dialog, or a folder: its GeoJSON layers, or a .gdb.
  function inspect(operation) {
    return runCount(operation, [], operation === 'inspect_folder' ? 'Вибір теки…' : 'Вибір файлів…');
  }

  // The files named again, without a dialog: the app reads only paths the
  // planner chose, in a dialog or by opening the project.
  function inspectAgain(paths) {
    return runCount('inspect_paths', [JSON.stringify(paths)], 'Підрахунок…');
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
      note('У підрахованих шарах немає екстенту чи коду EPSG, щоб заповнити відомості.');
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

  // The counts are facts no undo brings back, and counting again may take
  // long: they go only when the planner says so.
  async function clearCounts() {
    const sure = await K.dom.confirmDialog({
      title: 'Очистити точний підрахунок?',
      text: 'З таблиці й з проєкту буде прибрано: ' + K.words.count(inspected().length, 'layer') + '. ' +
        'Скасувати це не можна: щоб повернути цифри, шари доведеться підрахувати знову.',
      accept: 'Очистити', danger: true,
    });
    if (!sure) return;
    inspected().length = 0;
    note('Список підрахованих шарів очищено.');
    app.changed();
    app.countsChanged();
  }

  function init(appApi) {
    app = appApi;
    byId('inspect-layers').addEventListener('click', () => app.exclusive(() => inspect('inspect_layers')));
    byId('inspect-folder').addEventListener('click', () => app.exclusive(() => inspect('inspect_folder')));
    byId('inspect-cancel').addEventListener('click', cancel);
    byId('inspect-fill').addEventListener('click', fillMeta);
    byId('inspect-to-types').addEventListener('click', () => toCatalogue(inspected()));
    byId('inspect-clear').addEventListener('click', clearCounts);
    window.addEventListener('pageapi-inspect-progress', event => showProgress(event.detail));
    window.addEventListener('pageapi-inspect-refused', event => {
      if (event.detail && typeof event.detail.message === 'string') note(event.detail.message);
    });
  }

  // A build that cannot read layers exactly shows no part of inspection,
  // nor counts what it would show.
  function offer(available) {
    offered = available;
    byId('inspect-section').hidden = !available;
    app.countsChanged();
  }

  K.inspect = {
    init, offer, offered: () => offered, render, geometryCell, record, parseAnswer, typeFrom, typeCode, isTable, typesFor, mergeRecords, proposal,
  };
})(window.Kartavel);
