// The draft the planner edits, and the texts that cross the bridge: the
// payload sent to generate, and the answers of generate and import_geojson.
// Pure functions over plain objects; nothing here touches the DOM.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const META_KEYS = ['city', 'developer', 'customer', 'title', 'doc_type', 'crs', 'bbox'];
  const TYPE_KEYS = ['code', 'designation', 'typeName', 'geometry_type', 'uml_package', 'dataset_alias', 'dataset'];
  // An attribute's text fields, in the order the payload writes them; its
  // listed values (VALUE_KEYS each) come after them as `values`.
  const ATTR_KEYS = ['memberName', 'type', 'length', 'cardinality', 'designation'];
  const VALUE_KEYS = ['code', 'label', 'definition'];

  // What the document says when a field stays empty.
  const FALLBACK = {
    city: 'населений пункт',
    developer: 'ТОВ «Проектне Бюро ВЕРТАН»',
    customer: '—',
    doc_type: 'Генеральний план',
    crs: 'УСК-2000 / LCS (EPSG:9821–9865)',
    bbox: 'не визначено',
  };

  const GM_BY_GEOJSON = {
    Polygon: 'GM_Surface',
    MultiPolygon: 'GM_MultiSurface',
    Point: 'GM_Point',
    MultiPoint: 'GM_MultiPoint',
    LineString: 'GM_Curve',
    MultiLineString: 'GM_MultiCurve',
  };

  let lastId = 0;
  function newId(prefix) {
    lastId += 1;
    return prefix + Date.now().toString(36) + '-' + lastId;
  }

  function text(value) {
    return typeof value === 'string' ? value : '';
  }

  // A text a project or the payload may hold as a number ("rule 5").
  function fieldText(value) {
    if (typeof value === 'string') return value;
    if (typeof value === 'number' && isFinite(value)) return String(value);
    return '';
  }

  // The widest text a layer format declares, and so the largest length.
  const MAX_LENGTH = 2147483647;

  // A declared length as the planner may type it: digits only, no leading
  // zeros; nothing (no length) for anything else, zero included.
  function lengthText(value) {
    const digits = fieldText(value).trim();
    return /^[0-9]+$/.test(digits) ? digits.replace(/^0+/, '') : '';
  }

  // "CharacterString(50)": a length written into the type name, as older
  // projects, drafts and spreadsheets hold it.
  const TYPE_WITH_LENGTH = /^\s*(CharacterString)\s*\(\s*([0-9]+)\s*\)\s*$/i;

  // {type, length} with a length taken out of the type name when the
  // attribute has none of its own.
  function splitLength(type, length) {
    const match = length === '' ? TYPE_WITH_LENGTH.exec(type) : null;
    return match && lengthText(match[2]) !== '' ? { type: match[1], length: lengthText(match[2]) } : { type, length };
  }

  function newValue(fields) {
    const value = {};
    for (const key of VALUE_KEYS) value[key] = fieldText(fields && fields[key]);
    return value;
  }

  function newAttribute(fields) {
    const attr = { id: newId('a') };
    for (const key of ATTR_KEYS) attr[key] = fieldText(fields && fields[key]);
    Object.assign(attr, splitLength(attr.type, lengthText(attr.length)));
    const values = fields && Array.isArray(fields.values) ? fields.values : [];
    attr.values = values.filter(v => v && typeof v === 'object').map(newValue);
    return attr;
  }

  function newType(fields) {
    const type = { id: newId('t'), collapsed: false };
    for (const key of TYPE_KEYS) type[key] = text(fields && fields[key]);
    const attrs = fields && Array.isArray(fields.attributes) ? fields.attributes : [];
    type.attributes = attrs.map(newAttribute);
    return type;
  }

  function emptyDraft() {
    const meta = {};
    for (const key of META_KEYS) meta[key] = '';
    return { meta, types: [], layers: [], inspected: [], links: [], check: null, document: K.documentSettings.empty() };
  }

  // Rebuilds a draft from whatever storage gave back, keeping only known
  // fields of the right kind, so a damaged record cannot break the page.
  function restoreDraft(raw) {
    const draft = emptyDraft();
    if (!raw || typeof raw !== 'object') return draft;
    const meta = raw.meta && typeof raw.meta === 'object' ? raw.meta : {};
    for (const key of META_KEYS) draft.meta[key] = text(meta[key]);
    if (Array.isArray(raw.types)) {
      // Ids are kept when they are sound, so a restored state lines up with
      // the cards on screen; a missing or repeated one gets a fresh id.
      const seen = new Set();
      const keepId = (item, source) => {
        if (typeof source.id === 'string' && source.id !== '' && !seen.has(source.id)) item.id = source.id;
        seen.add(item.id);
      };
      draft.types = raw.types.filter(t => t && typeof t === 'object').map(t => {
        const attrs = Array.isArray(t.attributes) ? t.attributes.filter(a => a && typeof a === 'object') : [];
        const type = newType({ ...t, attributes: attrs });
        type.collapsed = t.collapsed === true;
        keepId(type, t);
        type.attributes.forEach((attr, i) => keepId(attr, attrs[i]));
        return type;
      });
    }
    if (Array.isArray(raw.layers)) draft.layers = raw.layers.map(layerRecord).filter(Boolean);
    if (Array.isArray(raw.inspected)) draft.inspected = raw.inspected.map(K.inspect.record).filter(Boolean);
    // Layers linked to a type by hand, for the check.
    if (Array.isArray(raw.links)) {
      draft.links = raw.links.filter(l => l && typeof l.path === 'string' && typeof l.layer === 'string' && typeof l.code === 'string')
        .map(l => ({ path: l.path, layer: l.layer, code: l.code }));
    }
    draft.check = K.check.restore(raw.check);
    draft.document = K.documentSettings.restore(raw.document);
    return draft;
  }

  function sameValues(a, b) {
    return a === b || (a.length === b.length && a.every((v, i) => VALUE_KEYS.every(key => v[key] === b[i][key])));
  }

  function sameAttribute(a, b) {
    return a.id === b.id && ATTR_KEYS.every(key => a[key] === b[key]) && sameValues(a.values, b.values);
  }

  // Same fields and attributes (ids included); collapse is a view, not content.
  function sameType(a, b) {
    if (a.id !== b.id || a.attributes.length !== b.attributes.length) return false;
    if (TYPE_KEYS.some(key => a[key] !== b[key])) return false;
    return a.attributes.every((attr, i) => sameAttribute(attr, b.attributes[i]));
  }

  function trimmedFields(source, keys) {
    const out = {};
    for (const key of keys) {
      const value = text(source[key]).trim();
      // An empty field means "use the fallback", which only an absent key gives.
      if (value !== '') out[key] = value;
    }
    return out;
  }

  // An attribute as the payload has it: its listed values after its fields,
  // each value with all three texts; a value left wholly empty says nothing
  // and is not sent.
  function attributeEntry(attr) {
    const entry = trimmedFields(attr, ATTR_KEYS);
    const values = [];
    for (const value of attr.values) {
      const item = {};
      for (const key of VALUE_KEYS) item[key] = value[key].trim();
      if (VALUE_KEYS.some(key => item[key] !== '')) values.push(item);
    }
    if (values.length) entry.values = values;
    return entry;
  }

  // The generate payload: meta and types with every empty field left out.
  // Empty attribute rows stay as {}: every row the planner sees is written.
  // "submission" comes from the "Документ" tab: for generate only when its
  // setting is on; with forMetadata, whatever is filled.
  function buildPayload(draft, options) {
    const payload = {};
    const meta = trimmedFields(draft.meta, META_KEYS);
    if (Object.keys(meta).length) payload.meta = meta;
    const types = draft.types.map(type => {
      const entry = trimmedFields(type, TYPE_KEYS);
      if (type.attributes.length) entry.attributes = type.attributes.map(attributeEntry);
      return entry;
    });
    if (types.length) payload.types = types;
    const submission = K.documentSettings.submission(draft.document, !!(options && options.forMetadata), draft);
    if (submission) payload.submission = submission;
    return payload;
  }

  function settlement(meta) {
    const city = text(meta.city).trim();
    return city === '' ? FALLBACK.city : city;
  }

  function composedTitle(meta) {
    return 'Містобудівна документація «' + settlement(meta) + '»';
  }

  // The document's file name as the writer will make it: every character that
  // is not a letter, number, "_" or "-" becomes "_", then 30 code points remain.
  function documentFileName(meta) {
    const part = Array.from(settlement(meta).replace(/[^\p{L}\p{N}_-]/gu, '_')).slice(0, 30).join('');
    return 'Специфікація_' + part + '.docx';
  }

  // One LayerSummary from the bridge, checked field by field; null when it
  // is not a record at all.
  function layerRecord(raw) {
    if (!raw || typeof raw !== 'object') return null;
    const base = { code: text(raw.code), filename: text(raw.filename) };
    if (raw.error !== null && raw.error !== undefined) {
      return { ...base, error: typeof raw.error === 'string' ? raw.error : JSON.stringify(raw.error) };
    }
    return {
      ...base,
      size_kb: typeof raw.size_kb === 'number' ? raw.size_kb : null,
      feat_count: typeof raw.feat_count === 'number' ? raw.feat_count : null,
      geom_type: text(raw.geom_type),
      crs: text(raw.crs),
      attrs: Array.isArray(raw.attrs) ? raw.attrs.filter(a => typeof a === 'string') : [],
      error: null,
    };
  }

  // import_geojson's answer: {kind: 'cancelled'} | {kind: 'failed', message, trace}
  // | {kind: 'layers', records}. Text that is not the expected JSON is a failure too.
  function parseImport(answer) {
    let list;
    try {
      list = JSON.parse(answer);
    } catch (e) {
      return { kind: 'failed', message: 'Програма повернула нерозбірну відповідь на імпорт шарів.', trace: String(answer) };
    }
    if (!Array.isArray(list)) {
      return { kind: 'failed', message: 'Програма повернула неочікувану відповідь на імпорт шарів.', trace: String(answer) };
    }
    if (list.length === 0) return { kind: 'cancelled' };
    const first = list[0];
    if (list.length === 1 && first && first.code === '__error__') {
      const full = text(first.error) || 'Невідома помилка';
      const cut = full.indexOf('\n');
      return { kind: 'failed', message: cut < 0 ? full : full.slice(0, cut), trace: cut < 0 ? '' : full.slice(cut + 1) };
    }
    return { kind: 'layers', records: list.map(layerRecord).filter(Boolean) };
  }

  // generate's answer: {ok: true, path} or {ok: false, message}.
  function parseGenerate(answer) {
    const s = typeof answer === 'string' ? answer : '';
    if (s.startsWith('ok:')) return { ok: true, path: s.slice(3) };
    if (s.startsWith('error:')) return { ok: false, message: s.slice(6).trim() || 'Невідома помилка' };
    return { ok: false, message: 'Програма повернула неочікувану відповідь: ' + (s || String(answer)) };
  }

  function typeFromLayer(layer) {
    return newType({
      code: layer.code,
      geometry_type: GM_BY_GEOJSON[layer.geom_type] || '',
      attributes: layer.attrs.map(name => ({ memberName: name })),
    });
  }

  K.model = {
    META_KEYS, TYPE_KEYS, ATTR_KEYS, VALUE_KEYS, MAX_LENGTH, FALLBACK, GM_BY_GEOJSON,
    newType, newAttribute, newValue, fieldText, lengthText, splitLength, emptyDraft, restoreDraft,
    sameType, sameAttribute, sameValues, buildPayload,
    composedTitle, documentFileName, parseImport, parseGenerate, layerRecord, typeFromLayer,
  };
})(window.Kartavel);
