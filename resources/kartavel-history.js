// Undo and redo over the planner's edits: metadata, the catalogue (lengths
// and listed values included), the layers list, hand links and the
// document settings. Inspection and check results are facts about files,
// not edits: a step neither holds nor restores them, so no undo or redo
// discards them. Every change the page reports becomes a step; typing in
// one field stays one step until the planner leaves the field, pauses, or
// changes anything else. A step is a frozen snapshot that shares every
// unchanged part with the one before it, so hundreds of steps of a large
// catalogue cost only what each step changed; no step's list is ever
// changed once made. Collapsing cards is a view
// and makes no step. Undo and redo act on the whole project whatever tab
// is open; they say what they took back or redid, and show that tab.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId } = K.dom;
  const M = K.model;

  const LIMIT = 200;          // steps kept each way
  const TYPING_PAUSE_MS = 1500;
  const TOAST_MS = 10000;

  let app = null;             // {draft(), apply(draftLike)}
  let past = [];
  let future = [];
  let present = null;
  let applying = false;       // a step is being put in place
  let typingKey = null;       // field of the input event being handled
  let lastKey = null;         // field the present step was typed into
  let lastTime = 0;
  let toastTimer = null;

  function frozenFields(source, keys, extra) {
    const out = { ...extra };
    for (const key of keys) out[key] = source[key];
    return Object.freeze(out);
  }

  function sameFields(a, b, keys) {
    return keys.every(key => a[key] === b[key]);
  }

  // Lists in a snapshot are left unfrozen (what they hold is frozen): the
  // real window's engine keeps a frozen array in a slow form, and copying a
  // list of thousands on a keystroke would cost tens of milliseconds there.
  function snapValues(values, prev) {
    if (prev && M.sameValues(prev, values)) return prev;
    return values.map((v, i) =>
      (prev && prev[i] && sameFields(prev[i], v, M.VALUE_KEYS) ? prev[i] : frozenFields(v, M.VALUE_KEYS)));
  }

  function snapAttribute(attr, prev) {
    const values = snapValues(attr.values, prev && prev.id === attr.id ? prev.values : null);
    if (prev && prev.id === attr.id && values === prev.values && sameFields(prev, attr, M.ATTR_KEYS)) return prev;
    return frozenFields(attr, M.ATTR_KEYS, { id: attr.id, values });
  }

  function snapType(type, prev) {
    const attrs = type.attributes.map((attr, i) => snapAttribute(attr, prev && prev.attributes[i]));
    if (prev && prev.id === type.id && sameFields(prev, type, M.TYPE_KEYS) &&
        attrs.length === prev.attributes.length && attrs.every((a, i) => a === prev.attributes[i])) {
      return prev;
    }
    return frozenFields(type, M.TYPE_KEYS, { id: type.id, attributes: attrs });
  }

  // Parts replaced as a whole, never edited in place, compare as JSON.
  function snapJson(value, prev) {
    const text = JSON.stringify(value === undefined ? null : value);
    if (prev && prev.text === text) return prev;
    return Object.freeze({ text, value: text === 'null' ? null : JSON.parse(text) });
  }

  function sameList(a, b) {
    return a.length === b.length && a.every((item, i) => item === b[i]);
  }

  // The draft's edits as a snapshot sharing every unchanged part with prev.
  function snapshot(draft, prev) {
    const meta = prev && sameFields(prev.meta, draft.meta, M.META_KEYS) ? prev.meta : frozenFields(draft.meta, M.META_KEYS);
    const byId = new Map(prev ? prev.types.map(t => [t.id, t]) : []);
    let types = draft.types.map((type, i) => {
      const candidate = prev && prev.types[i] && prev.types[i].id === type.id ? prev.types[i] : byId.get(type.id);
      return snapType(type, candidate);
    });
    types = prev && sameList(types, prev.types) ? prev.types : types;
    const next = {
      meta, types,
      layers: snapJson(draft.layers, prev && prev.layers),
      links: snapJson(draft.links, prev && prev.links),
      document: snapJson(draft.document, prev && prev.document),
    };
    if (prev && Object.keys(next).every(key => next[key] === prev[key])) return prev;
    return Object.freeze(next);
  }

  // Where each type and attribute id sits in a snapshot: id → [type index,
  // attribute index or -1]. Made once per shape of the catalogue.
  const places = new WeakMap();
  function placesOf(snap) {
    let map = places.get(snap);
    if (!map) {
      map = new Map();
      snap.types.forEach((type, t) => {
        map.set(type.id, [t, -1]);
        type.attributes.forEach((attr, a) => map.set(attr.id, [t, a]));
      });
      places.set(snap, map);
    }
    return map;
  }

  function sameShape(next, prev) {
    places.set(next, placesOf(prev));
    return next;
  }

  // A keystroke changes one field, so the next snapshot replaces only what
  // holds it instead of comparing the whole catalogue (which costs too much
  // per key in a large one). key is the field's data-meta, "id:field" or,
  // for a listed value, "attribute id:v<index>:field"; null when the draft's
  // shape does not match prev, prev when nothing changed.
  function typedSnapshot(key, prev) {
    const draft = app.draft();
    const cut = key.indexOf(':');
    if (cut < 0) {
      if (!M.META_KEYS.includes(key)) return null;
      if (draft.meta[key] === prev.meta[key]) return prev;
      return sameShape(Object.freeze({ ...prev, meta: frozenFields(draft.meta, M.META_KEYS) }), prev);
    }
    const id = key.slice(0, cut);
    const field = key.slice(cut + 1);
    const place = placesOf(prev).get(id);
    if (!place || draft.types.length !== prev.types.length) return null;
    const [t, a] = place;
    const live = draft.types[t];
    const old = prev.types[t];
    if (!live || live.id !== old.id || live.attributes.length !== old.attributes.length) return null;
    let type;
    if (a < 0) {
      if (!M.TYPE_KEYS.includes(field)) return null;
      if (live[field] === old[field]) return prev;
      type = frozenFields(live, M.TYPE_KEYS, { id: old.id, attributes: old.attributes });
    } else {
      const attr = live.attributes[a];
      const was = old.attributes[a];
      if (!attr || attr.id !== id) return null;
      let changed;
      const value = /^v([0-9]+):(\w+)$/.exec(field);
      if (value) {
        const at = Number(value[1]);
        const valueKey = value[2];
        if (!M.VALUE_KEYS.includes(valueKey) || attr.values.length !== was.values.length || !attr.values[at]) return null;
        if (attr.values[at][valueKey] === was.values[at][valueKey]) return prev;
        const values = was.values.slice();
        values[at] = frozenFields(attr.values[at], M.VALUE_KEYS);
        changed = frozenFields(was, M.ATTR_KEYS, { id, values });
      } else {
        if (!M.ATTR_KEYS.includes(field)) return null;
        if (attr[field] === was[field]) return prev;
        changed = frozenFields(attr, M.ATTR_KEYS, { id, values: was.values });
      }
      const attrs = old.attributes.slice();
      attrs[a] = changed;
      type = frozenFields(old, M.TYPE_KEYS, { id: old.id, attributes: attrs });
    }
    const types = prev.types.slice();
    types[t] = type;
    return sameShape(Object.freeze({ ...prev, types }), prev);
  }

  // What the app's apply path takes: a plain draft-shaped object, with the
  // facts (inspections, the last check) as they are now.
  function asDraft(snap) {
    const now = app.draft();
    return {
      meta: { ...snap.meta }, types: snap.types, layers: snap.layers.value || [], links: snap.links.value || [],
      document: snap.document.value, inspected: now.inspected, check: now.check,
    };
  }

  // ---- what a step did, in words, and where ---------------------------------

  function typeName(type) {
    return '«' + (type.designation.trim() || type.code.trim() || 'без назви') + '»';
  }

  function attrName(attr) {
    return '«' + (attr.memberName.trim() || 'без назви') + '»';
  }

  function fieldLabel(list, key) {
    const fields = K.catalogue && K.catalogue[list];
    const field = fields && fields.find(f => f.key === key);
    return field ? '«' + field.label + '»' : key;
  }

  // The one item moved when two lists hold the same items in another order.
  function movedItem(before, after) {
    const at = before.findIndex((item, i) => item !== after[i]);
    for (const candidate of [before[at], after[at]]) {
      const a = before.filter(x => x !== candidate);
      const b = after.filter(x => x !== candidate);
      if (sameList(a, b)) return candidate;
    }
    return null;
  }

  // {text} for a change of one list of items with ids: added, removed,
  // moved or edited ones; one(item) names a single item.
  function listChange(before, after, words) {
    const had = new Set(before.map(x => x.id));
    const has = new Set(after.map(x => x.id));
    const added = after.filter(x => !had.has(x.id));
    const removed = before.filter(x => !has.has(x.id));
    if (added.length && removed.length) return { text: words.replaced };
    if (added.length) return { text: 'додано ' + (added.length === 1 ? words.one(added[0]) : K.words.count(added.length, words.key)) };
    if (removed.length) return { text: 'видалено ' + (removed.length === 1 ? words.one(removed[0]) : K.words.count(removed.length, words.key)) };
    const byId = new Map(before.map(x => [x.id, x]));
    const edited = after.filter(x => byId.get(x.id) !== x);
    if (edited.length === 1) return { edited: [byId.get(edited[0].id), edited[0]] };
    if (edited.length > 1) return { text: words.many };
    const moved = before.length === after.length ? movedItem(before, after) : null;
    return { text: moved ? 'переміщено ' + words.one(moved) : words.order };
  }

  function attributeChange(type, was, now) {
    const where = ' атрибута ' + attrName(now) + ' типу ' + typeName(type);
    const fields = M.ATTR_KEYS.filter(key => was[key] !== now[key]);
    if (fields.length === 1) return 'змінено ' + fieldLabel('ATTR_FIELDS', fields[0]) + where;
    if (fields.length > 1) return 'змінено' + where.replace(' атрибута', ' атрибут');
    return 'змінено перелік значень' + where;
  }

  function typeChange(was, now) {
    const fields = M.TYPE_KEYS.filter(key => was[key] !== now[key]);
    if (fields.length === 1) return 'змінено ' + fieldLabel('TYPE_FIELDS', fields[0]) + ' типу ' + typeName(now);
    if (fields.length > 1) return 'змінено тип ' + typeName(now);
    const change = listChange(was.attributes, now.attributes, {
      key: 'attribute', one: a => 'атрибут ' + attrName(a) + ' у типі ' + typeName(now),
      replaced: 'замінено атрибути типу ' + typeName(now), many: 'змінено атрибути типу ' + typeName(now),
      order: 'змінено порядок атрибутів типу ' + typeName(now),
    });
    if (change.text) return change.text.replace(/^(додано|видалено) (\d+ \S+)$/, '$1 $2 у типі ' + typeName(now));
    return attributeChange(now, change.edited[0], change.edited[1]);
  }

  // A form field's label in quotes, found by its data attribute; null when it has none.
  function labelOf(attribute, key) {
    const input = document.querySelector('[' + attribute + '="' + CSS.escape(key) + '"]');
    const label = input && input.id ? document.querySelector('label[for="' + CSS.escape(input.id) + '"]') : null;
    return label ? '«' + label.textContent.trim() + '»' : null;
  }

  // The parts of the "Документ" tab that are not one text field.
  const DOCUMENT_PARTS = {
    signatories: 'підписи розробника', quality: 'елементи якості', check: 'результат перевірки в розділі якості',
    formats: 'формати постачання',
  };

  // A change on the "Документ" tab: the switch, a part, or the one field by its label.
  function documentChange(before, after) {
    const was = before || {};
    const now = after || {};
    const keys = Object.keys({ ...was, ...now }).filter(key => JSON.stringify(was[key]) !== JSON.stringify(now[key]));
    if (keys.length !== 1) return 'змінено налаштування документа';
    const key = keys[0];
    if (key === 'on') return (now.on ? 'увімкнено' : 'вимкнено') + ' оформлення для подання';
    if (DOCUMENT_PARTS[key]) return 'змінено ' + DOCUMENT_PARTS[key];
    const label = labelOf('data-doc', key);
    return label ? 'змінено поле ' + label + ' на вкладці «Документ»' : 'змінено налаштування документа';
  }

  // {text, tab, typeId} for the change from one snapshot to the next.
  function describe(from, to) {
    if (from.types !== to.types) {
      const change = listChange(from.types, to.types, {
        key: 'type', one: t => 'тип ' + typeName(t),
        replaced: 'замінено каталог', many: 'змінено кілька типів каталогу', order: 'змінено порядок типів',
      });
      const typeId = change.edited ? change.edited[1].id : null;
      return { text: change.text || typeChange(change.edited[0], change.edited[1]), tab: 'tab-catalogue', typeId };
    }
    if (from.layers !== to.layers) {
      const before = new Set((from.layers.value || []).map(l => l.filename));
      const after = new Set((to.layers.value || []).map(l => l.filename));
      const added = [...after].filter(f => !before.has(f)).length;
      const removed = [...before].filter(f => !after.has(f)).length;
      const text = added && !removed ? 'додано ' + K.words.count(added, 'layer')
        : removed && !added ? 'видалено ' + K.words.count(removed, 'layer') : 'змінено список шарів';
      return { text, tab: 'tab-layers' };
    }
    if (from.meta !== to.meta) {
      const fields = M.META_KEYS.filter(key => from.meta[key] !== to.meta[key]);
      const label = fields.length === 1 ? labelOf('data-meta', fields[0]) : null;
      return { text: label ? 'змінено поле ' + label : 'змінено відомості про проєкт', tab: 'tab-meta' };
    }
    if (from.links !== to.links) return { text: 'змінено зв\'язки шарів із типами', tab: 'tab-check' };
    return { text: documentChange(from.document.value, to.document.value), tab: 'tab-document' };
  }

  // Shows the tab the change is on (when this build has it) and the type it touched.
  function showPlace(place) {
    const tab = byId(place.tab);
    if (tab && !tab.hidden && tab.getAttribute('aria-selected') !== 'true') tab.click();
    if (place.typeId && K.catalogue && K.catalogue.reveal) K.catalogue.reveal(place.typeId);
  }

  // ---- recording and stepping --------------------------------------------------

  function refreshButtons() {
    byId('undo').disabled = past.length === 0;
    byId('redo').disabled = future.length === 0;
  }

  // Called after every change the page reports.
  function record() {
    if (!app || applying) return;  // changes while loading or stepping are not the planner's
    const next = (typingKey !== null && typedSnapshot(typingKey, present)) || snapshot(app.draft(), present);
    if (next === present) return;
    const now = Date.now();
    const typing = typingKey !== null && typingKey === lastKey && now - lastTime < TYPING_PAUSE_MS;
    if (!typing) {
      past.push(present);
      if (past.length > LIMIT) past.shift();
    }
    future = [];
    present = next;
    lastKey = typingKey;
    lastTime = now;
    hideToast();
    refreshButtons();
  }

  // Forgets every step: the draft as it is now is where history starts.
  function reset() {
    if (!app) return;  // the draft loaded at start is where init begins
    past = [];
    future = [];
    present = snapshot(app.draft(), null);
    lastKey = null;
    hideToast();
    refreshButtons();
  }

  function step(from, to, undoing) {
    if (from.length === 0) return false;
    const target = from.pop();
    const place = undoing ? describe(target, present) : describe(present, target);
    to.push(present);
    lastKey = null;
    // The field being edited keeps focus when it still exists afterwards.
    const focused = document.activeElement;
    const key = fieldKey(focused);
    applying = true;
    try {
      app.apply(asDraft(target));
    } finally {
      applying = false;
    }
    // What the page holds now is the step, to the letter of what it keeps.
    present = snapshot(app.draft(), target);
    // A note beside a toolbar told of an action this step may have undone;
    // the toast below tells what happened now.
    for (const note of document.querySelectorAll('.toolbar-note')) note.textContent = '';
    showPlace(place);
    if (key && !(focused && focused.isConnected && !focused.closest('[hidden]'))) {
      const again = document.querySelector('[data-fkey="' + CSS.escape(key) + '"]');
      if (again && !again.closest('[hidden]')) again.focus();
    }
    refreshButtons();
    toast((undoing ? 'Скасовано: ' : 'Повторено: ') + place.text, undoing ? 'Повторити' : 'Скасувати', undoing ? redo : undo);
    return true;
  }

  function undo() { return step(past, future, true); }
  function redo() { return step(future, past, false); }

  // ---- the toast ------------------------------------------------------------

  function toastNode() {
    let node = byId('toast');
    if (!node) {
      node = h('div', { id: 'toast', class: 'toast', role: 'status', 'aria-live': 'polite', hidden: true });
      document.body.append(node);
    }
    return node;
  }

  function hideToast() {
    if (toastTimer !== null) clearTimeout(toastTimer);
    toastTimer = null;
    const node = byId('toast');
    if (node) node.hidden = true;
  }

  // A note with one action: "Видалено … · Скасувати" for the step just
  // recorded, "Скасовано: … · Повторити" after an undo.
  function toast(text, actionLabel, action) {
    const node = toastNode();
    node.replaceChildren(h('span', { class: 'toast-text', text }), ' · ',
      h('button', { type: 'button', class: 'toast-undo', id: 'toast-undo', onclick: () => (action || undo)() },
        actionLabel || 'Скасувати'));
    node.hidden = false;
    if (toastTimer !== null) clearTimeout(toastTimer);
    toastTimer = setTimeout(hideToast, TOAST_MS);
  }

  // Ctrl+Z; Ctrl+Shift+Z or Ctrl+Y. Matched on the physical key as well, so
  // the Ukrainian layout (я, н) works the same.
  function onKeyDown(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    const z = key === 'z' || event.code === 'KeyZ';
    const y = key === 'y' || event.code === 'KeyY';
    if (!z && !y) return;
    if (document.querySelector('dialog[open]')) return;
    event.preventDefault();
    if (z && !event.shiftKey) undo();
    else redo();
  }

  function fieldKey(target) {
    if (!target || !target.getAttribute) return null;
    return target.getAttribute('data-fkey') || target.getAttribute('data-meta') || null;
  }

  // appApi: {draft(), apply(draftLike)}.
  function init(appApi) {
    app = appApi;
    // An input event is seen here before the field's own handler reports the
    // change, and again after it, so record() knows which field was typed in.
    document.addEventListener('input', event => { typingKey = fieldKey(event.target); }, true);
    document.addEventListener('input', () => { typingKey = null; });
    document.addEventListener('focusout', () => { lastKey = null; });
    document.addEventListener('keydown', onKeyDown);
    byId('undo').addEventListener('click', () => undo());
    byId('redo').addEventListener('click', () => redo());
    reset();
  }

  K.history = { init, record, reset, undo, redo, toast, snapshot };
})(window.Kartavel);
