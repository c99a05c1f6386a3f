// Undo and redo over the draft's content: metadata, catalogue, layers and
// the document's settings.
// Every change the page reports becomes a step; typing in one field stays
// one step until the planner leaves the field, pauses, or changes anything
// else. A step is a frozen snapshot that shares every unchanged part with
// the one before it, so hundreds of steps of a large catalogue cost only
// what each step changed. Collapsing cards is a view and makes no step.
// Undo hands a snapshot back to the app's one "apply state" path.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId } = K.dom;
  const M = K.model;

  const LIMIT = 200;          // steps kept each way
  const TYPING_PAUSE_MS = 1500;
  const TOAST_MS = 10000;

  let app = null;             // {draft(), apply(snapshot)}
  let past = [];
  let future = [];
  let present = null;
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

  function snapAttribute(attr, prev) {
    if (prev && prev.id === attr.id && sameFields(prev, attr, M.ATTR_KEYS)) return prev;
    return frozenFields(attr, M.ATTR_KEYS, { id: attr.id });
  }

  function snapType(type, prev) {
    const attrs = type.attributes.map((attr, i) => snapAttribute(attr, prev && prev.attributes[i]));
    if (prev && prev.id === type.id && sameFields(prev, type, M.TYPE_KEYS) &&
        attrs.length === prev.attributes.length && attrs.every((a, i) => a === prev.attributes[i])) {
      return prev;
    }
    return frozenFields(type, M.TYPE_KEYS, { id: type.id, attributes: Object.freeze(attrs) });
  }

  // Layer records are replaced, never edited, so they compare as JSON.
  function snapLayers(layers, prev) {
    const text = JSON.stringify(layers);
    if (prev && prev.text === text) return prev;
    return Object.freeze({ text, list: Object.freeze(JSON.parse(text)) });
  }

  // The "Документ" tab's part, small and nested: compared as JSON too.
  function snapDocument(document, prev) {
    const text = JSON.stringify(document);
    if (prev && prev.text === text) return prev;
    return Object.freeze({ text });
  }

  // The draft's content as a snapshot sharing every unchanged part with prev.
  function snapshot(draft, prev) {
    const meta = prev && sameFields(prev.meta, draft.meta, M.META_KEYS) ? prev.meta : frozenFields(draft.meta, M.META_KEYS);
    const byId = new Map(prev ? prev.types.map(t => [t.id, t]) : []);
    const types = draft.types.map((type, i) => {
      const candidate = prev && prev.types[i] && prev.types[i].id === type.id ? prev.types[i] : byId.get(type.id);
      return snapType(type, candidate);
    });
    const layers = snapLayers(draft.layers, prev && prev.layers);
    const document = snapDocument(draft.document, prev && prev.document);
    if (prev && meta === prev.meta && layers === prev.layers && document === prev.document &&
        types.length === prev.types.length && types.every((t, i) => t === prev.types[i])) {
      return prev;
    }
    return Object.freeze({ meta, types: Object.freeze(types), layers, document });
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
  // per key in a large one). key is the field's data-meta or "id:field";
  // null when the draft's shape does not match prev, prev when nothing changed.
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
      if (!attr || attr.id !== id || !M.ATTR_KEYS.includes(field)) return null;
      if (attr[field] === old.attributes[a][field]) return prev;
      const attrs = old.attributes.slice();
      attrs[a] = frozenFields(attr, M.ATTR_KEYS, { id });
      type = frozenFields(live, M.TYPE_KEYS, { id: old.id, attributes: Object.freeze(attrs) });
    }
    const types = prev.types.slice();
    types[t] = type;
    return sameShape(Object.freeze({ ...prev, types: Object.freeze(types) }), prev);
  }

  // What the app's apply path takes: a plain draft-shaped object.
  function asDraft(snap) {
    return { meta: { ...snap.meta }, types: snap.types, layers: snap.layers.list, document: JSON.parse(snap.document.text) };
  }

  function refreshButtons() {
    byId('undo').disabled = past.length === 0;
    byId('redo').disabled = future.length === 0;
  }

  // Called after every change the page reports.
  function record() {
    if (!app) return;  // changes before the draft is loaded are part of loading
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

  function step(from, to) {
    if (from.length === 0) return false;
    to.push(present);
    present = from.pop();
    lastKey = null;
    hideToast();
    // The field being edited keeps focus when it still exists afterwards.
    const focused = document.activeElement;
    const key = fieldKey(focused);
    app.apply(asDraft(present));
    if (key && !(focused && focused.isConnected)) {
      const again = document.querySelector('[data-fkey="' + CSS.escape(key) + '"]');
      if (again) again.focus();
    }
    refreshButtons();
    return true;
  }

  function undo() { return step(past, future); }
  function redo() { return step(future, past); }

  // ---- the toast after a removal -----------------------------------------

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

  // "Видалено … · Скасувати" for the step just recorded.
  function toast(text) {
    const node = toastNode();
    node.replaceChildren(h('span', { class: 'toast-text', text }), ' · ',
      h('button', { type: 'button', class: 'toast-undo', id: 'toast-undo', onclick: () => undo() }, 'Скасувати'));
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
    const dialog = byId('confirm-dialog');
    if (dialog && dialog.open) return;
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
