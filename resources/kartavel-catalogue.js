// The feature catalogue editor: feature types with their attributes, which
// the planner adds, edits, reorders (buttons or Alt+↑/↓), collapses, finds by
// name and removes; rows pasted from a spreadsheet fill attribute rows. An
// attribute's declared length has its own column, and its listed values
// open in a list under its row (kartavel-values.js). The editor changes the
// draft's types in place and reports each change through app.changed().
// Catalogues run to hundreds of types with many attributes each, so edits
// touch only the cards they change, a card's fields are not built until it
// is open and near the visible part of the list, and an undo step rewrites
// the inputs of a card rather than building it again.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId, confirmDialog } = K.dom;
  const M = K.model;

  const TYPE_FIELDS = [
    { key: 'code', label: 'Код', mono: true, placeholder: () => 'напр. BLD_01' },
    { key: 'designation', label: 'Назва типу', placeholder: t => t.code.trim() || 'як код' },
    { key: 'typeName', label: 'typeName', mono: true, placeholder: t => t.code.trim() || 'як код' },
    { key: 'geometry_type', label: 'Геометрія', mono: true, list: 'geometry-types', placeholder: () => '—' },
    { key: 'uml_package', label: 'UML-пакет', placeholder: () => '—' },
    { key: 'dataset', label: 'Набір даних (dataset)', placeholder: () => '—' },
    { key: 'dataset_alias', label: 'Псевдонім набору (dataset_alias)', placeholder: t => t.dataset.trim() || '—' },
  ];

  // In the order of M.ATTR_KEYS: rows pasted from a spreadsheet fill these
  // columns left to right.
  const ATTR_FIELDS = [
    { key: 'memberName', label: 'Атрибут', mono: true },
    { key: 'type', label: 'Тип значення', list: 'value-types', mono: true },
    { key: 'length', label: 'Довжина', mono: true, digits: true },
    { key: 'cardinality', label: 'Кратність', list: 'cardinalities', mono: true },
    { key: 'designation', label: 'Визначення' },
  ];

  let app = null;
  let listEl = null;
  let filterEl = null;
  // Per type id, the live parts of its card: {type, card, toggle, num, pos,
  // title, code, geometry, attrs, up, down, body, inputs, rows}; rows maps an
  // attribute id to {inputs, values (its toggle), list (the values row and
  // editor, while open)}.
  let cards = new Map();
  // Attributes whose listed values are open: a view, kept across undo steps.
  const openValues = new Set();
  // Builds the fields of open cards as they come near the visible area.
  let nearView = null;
  // Rough height of a card's unbuilt fields, so the scroll bar stays honest.
  const BODY_BASE_PX = 220;
  const ATTR_ROW_PX = 32;
  const EAGER_OPEN_CARDS = 3;

  function types() {
    return app.draft().types;
  }

  function typeById(id) {
    return types().find(t => t.id === id);
  }

  function displayName(type) {
    return type.designation.trim() || type.code.trim();
  }

  function iconButton(symbol, label, fkey, onclick, disabled) {
    return h('button', {
      type: 'button', class: 'icon-btn', 'aria-label': label, title: label,
      'data-fkey': fkey, onclick, disabled: !!disabled,
    }, h('span', { 'aria-hidden': 'true', text: symbol }));
  }

  // Suggestion lists cost much on thousands of inputs, so an input gets its
  // list only when it takes focus.
  function attachList(event) {
    const name = event.target.getAttribute && event.target.getAttribute('data-list');
    if (name && !event.target.hasAttribute('list')) event.target.setAttribute('list', name);
  }

  function refreshHead(type, parts = cards.get(type.id)) {
    if (!parts) return;
    const name = displayName(type);
    parts.title.textContent = name || 'Тип без назви';
    parts.title.classList.toggle('muted', !name);
    parts.code.textContent = type.code.trim();
    parts.code.hidden = !type.code.trim() || type.code.trim() === name;
    // As the document shows it: without the "GM_" prefixes.
    parts.geometry.textContent = type.geometry_type.split('GM_').join('').trim();
    parts.geometry.hidden = !type.geometry_type.trim();
    parts.attrs.textContent = K.words.count(type.attributes.length, 'attribute');
    for (const [key, input] of parts.inputs) {
      input.placeholder = TYPE_FIELDS.find(f => f.key === key).placeholder(type);
    }
  }

  function typeField(type, field) {
    const id = 'f-' + type.id + '-' + field.key;
    const input = h('input', {
      id, type: 'text', class: field.mono ? 'mono' : null, 'data-list': field.list, value: type[field.key],
      placeholder: field.placeholder(type), spellcheck: 'false', 'data-fkey': type.id + ':' + field.key,
      oninput: event => {
        type[field.key] = event.target.value;
        refreshHead(type);
        app.changed();
      },
    });
    cards.get(type.id).inputs.set(field.key, input);
    return h('div', { class: 'field' }, h('label', { for: id, text: field.label }), input);
  }

  function valuesLabel(attr) {
    return attr.values.length ? K.words.count(attr.values.length, 'value') : '+ перелік';
  }

  // Writes only what differs: this runs on every keystroke in the name.
  function refreshValuesToggle(attr, row) {
    const set = (name, value) => { if (row.values.getAttribute(name) !== value) row.values.setAttribute(name, value); };
    const label = valuesLabel(attr);
    if (row.values.textContent !== label) row.values.textContent = label;
    set('aria-label', 'Перелік значень атрибута «' + (attr.memberName.trim() || 'без назви') + '»: ' +
      (attr.values.length ? label : 'немає значень'));
    set('aria-expanded', String(!!row.list));
  }

  // A length takes digits only; leading zeros go, and a lone zero is no length.
  function onLengthInput(attr, input) {
    const clean = M.lengthText(input.value.replace(/[^0-9]/g, ''));
    if (clean !== input.value) {
      const caret = Math.max(0, (input.selectionStart || 0) - (input.value.length - clean.length));
      input.value = clean;
      input.setSelectionRange(caret, caret);
    }
    attr.length = clean;
  }

  // "CharacterString(50)" typed as the type: the length goes to its own column.
  function splitTypedLength(type, attr) {
    const split = M.splitLength(attr.type, attr.length);
    if (split.type === attr.type) return;
    Object.assign(attr, split);
    syncCard(type);
    app.changed();
    announce('Довжину ' + split.length + ' записано в стовпець «Довжина».');
  }

  function attributeRow(type, attr, index, parts) {
    const last = type.attributes.length - 1;
    const row = { inputs: new Map(), values: null, list: null, tr: null };
    const cells = ATTR_FIELDS.map(field => {
      const input = h('input', {
        type: 'text', class: field.mono ? 'mono' : null, 'data-list': field.list, value: attr[field.key],
        'aria-label': field.label + ', рядок ' + (index + 1), spellcheck: 'false',
        inputmode: field.digits ? 'numeric' : null, maxlength: field.digits ? '9' : null,
        'data-fkey': attr.id + ':' + field.key,
        oninput: event => {
          if (field.digits) onLengthInput(attr, event.target);
          else attr[field.key] = event.target.value;
          if (field.key === 'memberName') {
            if (row.list) row.list.editor.refreshTitle();
            refreshValuesToggle(attr, row);
          }
          app.changed();
        },
        onchange: field.key === 'type' ? () => splitTypedLength(type, attr) : null,
      });
      row.inputs.set(field.key, input);
      return h('td', null, input);
    });
    row.values = h('button', {
      type: 'button', class: 'values-toggle', 'data-fkey': attr.id + ':values', 'aria-controls': 'values-' + attr.id,
      onclick: () => toggleValues(type, attr),
    });
    const actions = h('td', { class: 'row-actions' },
      iconButton('↑', 'Перемістити атрибут вище', attr.id + ':up', () => moveAttribute(type, attr, -1), index === 0),
      iconButton('↓', 'Перемістити атрибут нижче', attr.id + ':down', () => moveAttribute(type, attr, 1), index === last),
      iconButton('✕', 'Видалити атрибут', attr.id + ':remove', () => removeAttribute(type, attr)));
    row.tr = h('tr', { 'data-attr-id': attr.id }, cells, h('td', { class: 'values-cell' }, row.values), actions);
    parts.rows.set(attr.id, row);
    if (openValues.has(attr.id)) row.list = valuesList(type, attr);
    refreshValuesToggle(attr, row);
    return row.list ? [row.tr, row.list.tr] : row.tr;
  }

  // The row under an attribute that holds its listed values.
  function valuesList(type, attr) {
    const editor = K.values.editor(attr, {
      root: listEl.closest('.panels'),
      changed: () => app.changed(),
      countChanged: () => {
        const row = cards.get(type.id).rows.get(attr.id);
        if (row) refreshValuesToggle(attr, row);
      },
      announce,
      // Escape closes the list and goes back to the button that opened it.
      close: () => {
        toggleValues(type, attr);
        const row = cards.get(type.id).rows.get(attr.id);
        if (row) row.values.focus();
      },
    });
    const tr = h('tr', { class: 'values-row-holder' }, h('td', { colspan: String(ATTR_FIELDS.length + 2) }, editor.node));
    return { tr, editor };
  }

  // Opens or closes an attribute's values: a view, not a change.
  function toggleValues(type, attr) {
    const row = cards.get(type.id).rows.get(attr.id);
    if (!row) return;
    if (row.list) {
      row.list.editor.destroy();
      row.list.tr.remove();
      row.list = null;
      openValues.delete(attr.id);
    } else {
      openValues.add(attr.id);
      row.list = valuesList(type, attr);
      row.tr.after(row.list.tr);
      if (!attr.values.length) row.list.editor.focusAdd();
    }
    refreshValuesToggle(attr, row);
  }

  function attributesBlock(type) {
    const add = h('button', {
      type: 'button', class: 'btn btn-small', 'data-fkey': type.id + ':add-attr',
      onclick: () => addAttribute(type),
    }, '+ Додати атрибут');
    const parts = cards.get(type.id);
    for (const row of parts.rows.values()) if (row.list) row.list.editor.destroy();
    parts.rows = new Map();
    if (type.attributes.length === 0) {
      return h('div', { class: 'attrs-block' }, h('p', { class: 'attrs-empty', text: 'Атрибутів ще немає.' }), add);
    }
    const head = h('tr', null,
      ATTR_FIELDS.map(f => h('th', { scope: 'col', text: f.label })),
      h('th', { scope: 'col', text: 'Перелік значень' }),
      h('th', { scope: 'col', class: 'row-actions' }, h('span', { class: 'sr-only', text: 'Дії' })));
    const body = h('tbody', null, type.attributes.map((a, i) => attributeRow(type, a, i, parts)));
    return h('div', { class: 'attrs-block' },
      h('table', { class: 'attrs' },
        h('colgroup', null, h('col', { class: 'c-name' }), h('col', { class: 'c-type' }), h('col', { class: 'c-len' }),
          h('col', { class: 'c-card' }), h('col', { class: 'c-def' }), h('col', { class: 'c-vals' }), h('col', { class: 'c-act' })),
        h('thead', null, head), body),
      add);
  }

  // Rewrites a built card's inputs from its type, leaving alone those that
  // already show the right text (and so their caret and focus).
  function syncCard(type, parts = cards.get(type.id)) {
    refreshHead(type, parts);
    if (!parts.body) return;
    for (const [key, input] of parts.inputs) if (input.value !== type[key]) input.value = type[key];
    for (const attr of type.attributes) {
      const row = parts.rows.get(attr.id);
      if (!row) continue;
      for (const [key, input] of row.inputs) if (input.value !== attr[key]) input.value = attr[key];
      if (row.list) row.list.editor.sync();
      refreshValuesToggle(attr, row);
    }
  }

  // A type whose attributes are the same rows as the card shows (an undo of
  // an edit inside it): its texts go into the objects the card is bound to.
  function patchCard(parts, fresh) {
    const old = parts.type;
    if (old.attributes.length !== fresh.attributes.length ||
        old.attributes.some((a, i) => a.id !== fresh.attributes[i].id)) return false;
    for (const key of M.TYPE_KEYS) old[key] = fresh[key];
    old.attributes.forEach((attr, i) => {
      const source = fresh.attributes[i];
      for (const key of M.ATTR_KEYS) attr[key] = source[key];
      if (!M.sameValues(attr.values, source.values)) attr.values = source.values;
    });
    syncCard(old, parts);
    return true;
  }

  function buildBody(type) {
    const parts = cards.get(type.id);
    nearView.unobserve(parts.card);
    parts.card.classList.remove('pending');
    parts.card.style.removeProperty('min-height');
    parts.inputs = new Map();
    parts.rows = new Map();
    parts.body = h('div', { class: 'type-body', id: 'body-' + type.id },
      h('div', { class: 'type-fields' }, TYPE_FIELDS.map(f => typeField(type, f))),
      attributesBlock(type));
    parts.card.append(parts.body);
  }

  function typeCard(type, eager) {
    const parts = {
      type,
      title: h('span', { class: 'type-title' }),
      num: h('span', { class: 'type-num' }),
      code: h('span', { class: 'badge badge-code mono' }),
      geometry: h('span', { class: 'badge badge-geom' }),
      attrs: h('span', { class: 'type-attr-count' }),
      up: iconButton('↑', 'Перемістити тип вище', type.id + ':up', () => moveType(type, -1)),
      down: iconButton('↓', 'Перемістити тип нижче', type.id + ':down', () => moveType(type, 1)),
      // Moves the type to the number typed, for long lists.
      pos: h('input', {
        type: 'number', class: 'type-pos', min: '1', 'aria-label': 'Номер типу в каталозі',
        title: 'Номер у каталозі: введіть новий і натисніть Enter', 'data-fkey': type.id + ':pos',
        onchange: event => moveTypeTo(type, event.target.valueAsNumber),
      }),
      inputs: new Map(),
      rows: new Map(),
      body: null,
    };
    parts.toggle = h('button', {
      type: 'button', class: 'type-toggle', 'aria-controls': 'body-' + type.id,
      'data-fkey': type.id + ':toggle', onclick: () => toggleType(type),
    }, h('span', { class: 'chevron', 'aria-hidden': 'true' }), parts.num, parts.title);
    parts.card = h('section', { class: 'type-card', 'data-type-id': type.id },
      h('div', { class: 'type-head' },
        parts.toggle,
        h('span', { class: 'type-meta' }, parts.code, parts.geometry, parts.attrs),
        h('span', { class: 'type-actions' }, parts.pos, parts.up, parts.down,
          iconButton('✕', 'Видалити тип', type.id + ':remove', () => removeType(type)))));
    cards.set(type.id, parts);
    showCollapsed(type, eager);
    return parts.card;
  }

  // An open card gets its fields now when eager, else once it nears the view.
  function showCollapsed(type, eager, headAsItIs) {
    const parts = cards.get(type.id);
    if (!type.collapsed && !parts.body) {
      if (eager) {
        buildBody(type);
      } else if (!parts.card.classList.contains('pending')) {
        parts.card.classList.add('pending');
        parts.card.style.minHeight = (BODY_BASE_PX + ATTR_ROW_PX * type.attributes.length) + 'px';
        nearView.observe(parts.card);
      }
    }
    if (type.collapsed && parts.body === null && parts.card.classList.contains('pending')) {
      nearView.unobserve(parts.card);
      parts.card.classList.remove('pending');
      parts.card.style.removeProperty('min-height');
    }
    if (parts.body) parts.body.hidden = type.collapsed;
    parts.toggle.setAttribute('aria-expanded', String(!type.collapsed));
    parts.card.classList.toggle('collapsed', type.collapsed);
    if (!headAsItIs) refreshHead(type);
  }

  // Numbers (as in the document's section 3) and the ends of the list.
  function renumber() {
    const list = types();
    list.forEach((type, i) => {
      const parts = cards.get(type.id);
      // Only what changed is touched: hundreds of cards are renumbered at once.
      if (parts.index !== i) {
        parts.index = i;
        parts.num.textContent = '3.' + (i + 1);
        parts.up.disabled = i === 0;
      }
      if (parts.pos.value !== String(i + 1)) parts.pos.value = String(i + 1);
      parts.down.disabled = i === list.length - 1;
    });
  }

  // Focuses the element with that key. A text field gets the given caret
  // range, else the caret at its end: some engines select the whole text on
  // a scripted focus, and the next key typed would replace it.
  function focusKey(key, range) {
    if (!key) return false;
    const node = listEl.querySelector('[data-fkey="' + CSS.escape(key) + '"]');
    if (!node || node.disabled) return false;
    node.focus();
    if (node.tagName === 'INPUT' && node.type === 'text') {
      const end = node.value.length;
      node.setSelectionRange(range ? range[0] : end, range ? range[1] : end);
    }
    return true;
  }

  // Runs a change to the cards; afterwards the first of the preferred keys
  // that can take focus has it, else whatever had it before, caret and all.
  function keepingFocus(change, preferred) {
    const active = document.activeElement;
    const activeKey = active && listEl.contains(active) ? active.getAttribute('data-fkey') : null;
    const range = activeKey && active.tagName === 'INPUT' && active.type === 'text' ? [active.selectionStart, active.selectionEnd] : null;
    change();
    for (const key of preferred) {
      if (focusKey(key)) return;
    }
    focusKey(activeKey, range);
  }

  // Catalogue size or shape changed: numbers, filter, counts elsewhere.
  function structureChanged() {
    renumber();
    applyFilter();
    app.changed();
    app.countsChanged();
  }

  // Shows a draft that was loaded, restored or replaced. The card of a type
  // that did not change is kept, with its focus and its open or closed state,
  // so an undo step costs only the cards it touches.
  function render() {
    const previous = cards;
    cards = new Map();
    const list = types();
    // The first open cards are ready at once, so the top of the list can be
    // typed into as soon as the page is; the rest follow as they near the view.
    let eagerLeft = EAGER_OPEN_CARDS;
    list.forEach((type, i) => {
      const parts = previous.get(type.id);
      if (parts && (M.sameType(parts.type, type) || patchCard(parts, type))) {
        list[i] = parts.type;
        cards.set(type.id, parts);
        return;
      }
      if (parts) type.collapsed = parts.type.collapsed;
      // A card that was showing its fields shows them again at once.
      const shown = !!(parts && parts.body && !type.collapsed);
      const early = !type.collapsed && eagerLeft > 0;
      if (early) eagerLeft -= 1;
      typeCard(type, shown || early);
    });
    // Cards already in place stay put: moving a node would drop its focus.
    let at = listEl.firstChild;
    for (const type of list) {
      const card = cards.get(type.id).card;
      if (card === at) at = at.nextSibling;
      else listEl.insertBefore(card, at);
    }
    while (at) {
      const next = at.nextSibling;
      nearView.unobserve(at);
      at.remove();
      at = next;
    }
    for (const [id, parts] of previous) {
      if (cards.get(id) === parts) continue;
      for (const row of parts.rows.values()) if (row.list) row.list.editor.destroy();
    }
    renumber();
    applyFilter();
    app.countsChanged();
  }

  function applyFilter() {
    const query = filterEl.value.trim().toLocaleLowerCase('uk');
    let shown = 0;
    for (const type of types()) {
      const haystack = [type.designation, type.code, type.typeName].join('\n').toLocaleLowerCase('uk');
      const card = cards.get(type.id).card;
      card.hidden = query !== '' && !haystack.includes(query);
      if (!card.hidden) shown += 1;
    }
    byId('types-empty').hidden = types().length !== 0;
    byId('types-nomatch').hidden = types().length === 0 || shown !== 0;
  }

  function announce(text) {
    byId('catalogue-note').textContent = text;
  }

  function toggleType(type) {
    type.collapsed = !type.collapsed;
    showCollapsed(type, true);
    app.viewChanged();
    if (!type.collapsed) revealCard(type);
  }

  // Brings a card into view; one taller than the view shows its head.
  function revealCard(type) {
    const card = cards.get(type.id).card;
    const view = listEl.closest('.panels');
    const tall = view && card.getBoundingClientRect().height > view.clientHeight * 0.8;
    card.scrollIntoView({ block: tall ? 'start' : 'nearest' });
  }

  // Touches only the cards that change; the rest of each card is as it was.
  function setAllCollapsed(collapsed) {
    for (const type of types()) {
      if (type.collapsed === collapsed) continue;
      type.collapsed = collapsed;
      showCollapsed(type, false, true);
    }
    app.viewChanged();
  }

  function move(list, item, step) {
    const from = list.indexOf(item);
    const to = from + step;
    if (from < 0 || to < 0 || to >= list.length) return false;
    list.splice(from, 1);
    list.splice(to, 0, item);
    return true;
  }

  // After a move by button, focus stays on that button (or its twin once it
  // is disabled at an end); after Alt+arrow it stays where the cursor was.
  function moveFocusKeys(id, step, byKeyboard) {
    if (byKeyboard) return [];
    return step < 0 ? [id + ':up', id + ':down'] : [id + ':down', id + ':up'];
  }

  function moveType(type, step, byKeyboard) {
    const list = types();
    if (!move(list, type, step)) return;
    keepingFocus(() => {
      const after = list[list.indexOf(type) + 1];
      listEl.insertBefore(cards.get(type.id).card, after ? cards.get(after.id).card : null);
      renumber();
    }, moveFocusKeys(type.id, step, byKeyboard));
    app.changed();
    announce('«' + (displayName(type) || 'Тип без назви') + '» тепер 3.' + (list.indexOf(type) + 1));
  }

  // Moves a type to position n (from 1), clamped to the list.
  function moveTypeTo(type, n) {
    const list = types();
    const from = list.indexOf(type);
    if (from < 0) return;
    if (!Number.isFinite(n)) {
      renumber();
      return;
    }
    const to = Math.min(Math.max(Math.round(n), 1), list.length) - 1;
    if (to === from) {
      renumber();
      return;
    }
    moveType(type, to - from, true);
    revealCard(type);
  }

  // Rebuilds one type's attribute table after its rows changed.
  function attributesChanged(type, preferred) {
    const parts = cards.get(type.id);
    keepingFocus(() => {
      if (!parts.body) buildBody(type);
      else parts.body.replaceChild(attributesBlock(type), parts.body.lastChild);
      refreshHead(type);
    }, preferred);
    app.changed();
    app.countsChanged();
  }

  function moveAttribute(type, attr, step, byKeyboard) {
    if (!move(type.attributes, attr, step)) return;
    attributesChanged(type, moveFocusKeys(attr.id, step, byKeyboard));
  }

  function hasContent(type) {
    return type.attributes.length > 0 || M.TYPE_KEYS.some(key => type[key].trim() !== '');
  }

  async function removeType(type) {
    const name = displayName(type) || 'Тип без назви';
    if (hasContent(type)) {
      const sure = await confirmDialog({
        title: 'Видалити тип?',
        text: '«' + name + '» і ' + K.words.count(type.attributes.length, 'attribute') + ' буде видалено з каталогу.',
        accept: 'Видалити', danger: true,
      });
      if (!sure) return;
    }
    const list = types();
    const index = list.indexOf(type);
    if (index < 0) return;
    list.splice(index, 1);
    const parts = cards.get(type.id);
    for (const row of parts.rows.values()) if (row.list) row.list.editor.destroy();
    parts.card.remove();
    cards.delete(type.id);
    structureChanged();
    announce('Тип «' + name + '» видалено');
    const next = list[index] || list[index - 1];
    if (!next || !focusKey(next.id + ':toggle')) byId('add-type').focus();
  }

  function removeAttribute(type, attr) {
    const index = type.attributes.indexOf(attr);
    if (index < 0) return;
    type.attributes.splice(index, 1);
    const next = type.attributes[index] || type.attributes[index - 1];
    attributesChanged(type, [next ? next.id + ':remove' : type.id + ':add-attr']);
    K.history.toast('Видалено атрибут «' + (attr.memberName.trim() || 'без назви') + '»');
  }

  function addAttribute(type, field) {
    const attr = M.newAttribute({});
    type.attributes.push(attr);
    if (type.collapsed) {
      type.collapsed = false;
      showCollapsed(type);
    }
    attributesChanged(type, [attr.id + ':' + (field || 'memberName')]);
  }

  function addType() {
    const type = M.newType({});
    types().push(type);
    filterEl.value = '';
    listEl.append(typeCard(type, true));
    structureChanged();
    focusKey(type.id + ':code');
    cards.get(type.id).card.scrollIntoView({ block: 'nearest' });
  }

  // Appends ready-made types (from layers or a template); the first few
  // show their fields at once, the rest as they near the view.
  function addTypes(newTypes) {
    types().push(...newTypes);
    newTypes.forEach((type, i) => listEl.append(typeCard(type, i < EAGER_OPEN_CARDS)));
    structureChanged();
  }

  // Shows a type's card, for an undo step that changed it.
  function reveal(id) {
    const type = typeById(id);
    if (!type || !cards.has(id)) return;
    const card = cards.get(id).card;
    if (card.hidden) return;
    revealCard(type);
  }

  // Puts a whole new catalogue in place of the old one (an import).
  function replaceTypes(newTypes) {
    types().splice(0, types().length, ...newTypes);
    filterEl.value = '';
    render();
    app.changed();
  }

  // Enter in an attribute cell goes down one row, like a spreadsheet; from
  // the last row it opens a new one, so a long list is typed without the mouse.
  function enterInAttribute(event) {
    const row = event.target.closest('[data-attr-id]');
    const card = event.target.closest('[data-type-id]');
    const key = event.target.getAttribute('data-fkey');
    if (!row || !card || !key) return;
    const type = typeById(card.getAttribute('data-type-id'));
    const at = type ? type.attributes.findIndex(a => a.id === row.getAttribute('data-attr-id')) : -1;
    if (at < 0) return;
    event.preventDefault();
    const field = key.slice(key.indexOf(':') + 1);
    const next = type.attributes[at + 1];
    if (next) focusKey(next.id + ':' + field);
    else addAttribute(type, field);
  }

  function onKeyDown(event) {
    // A list of values has keys of its own.
    if (event.target.closest('.values-editor')) return;
    if (event.key === 'Enter' && !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey &&
        event.target.tagName === 'INPUT') {
      enterInAttribute(event);
      return;
    }
    if (!event.altKey || (event.key !== 'ArrowUp' && event.key !== 'ArrowDown')) return;
    const step = event.key === 'ArrowUp' ? -1 : 1;
    const row = event.target.closest('[data-attr-id]');
    const card = event.target.closest('[data-type-id]');
    if (!card) return;
    event.preventDefault();
    const type = typeById(card.getAttribute('data-type-id'));
    if (!type) return;
    if (row) {
      const attr = type.attributes.find(a => a.id === row.getAttribute('data-attr-id'));
      if (attr) moveAttribute(type, attr, step, true);
    } else {
      moveType(type, step, true);
    }
  }

  // Rows copied from a spreadsheet, pasted into an attribute cell, fill that
  // many rows from there on, cell by cell to the right; rows are added as
  // needed. A single plain value pastes as usual.
  function onPaste(event) {
    const row = event.target.closest && event.target.closest('[data-attr-id]');
    const card = event.target.closest && event.target.closest('[data-type-id]');
    const key = event.target.getAttribute && event.target.getAttribute('data-fkey');
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    if (!row || !card || !key || !/[\t\r\n]/.test(text.replace(/[\r\n]+$/, ''))) return;
    const type = typeById(card.getAttribute('data-type-id'));
    const at = type ? type.attributes.findIndex(a => a.id === row.getAttribute('data-attr-id')) : -1;
    const column = M.ATTR_KEYS.indexOf(key.slice(key.indexOf(':') + 1));
    if (at < 0 || column < 0) return;
    event.preventDefault();
    const rows = K.csv.clipboardRows(text);
    let cut = 0;
    let notLength = 0;
    rows.forEach((cells, r) => {
      let attr = type.attributes[at + r];
      if (!attr) {
        attr = M.newAttribute({});
        type.attributes.push(attr);
      }
      cells.forEach((cell, c) => {
        const key = M.ATTR_KEYS[column + c];
        if (!key) {
          if (cell !== '') cut += 1;
        } else if (key === 'length') {
          attr.length = M.lengthText(cell);
          if (attr.length === '' && cell.trim() !== '') notLength += 1;
        } else {
          attr[key] = cell;
        }
      });
      Object.assign(attr, M.splitLength(attr.type, attr.length));
    });
    attributesChanged(type, [type.attributes[at].id + ':' + M.ATTR_KEYS[column]]);
    announce('Вставлено ' + K.words.count(rows.length, 'line') +
      (cut ? '; клітинок поза п\'ятьма стовпцями пропущено: ' + cut : '') +
      (notLength ? '; довжин, що не є цілими числами, пропущено: ' + notLength : '') + '.');
  }

  function onNearView(entries) {
    for (const entry of entries) {
      if (!entry.isIntersecting) continue;
      const type = typeById(entry.target.getAttribute('data-type-id'));
      const parts = type && cards.get(type.id);
      if (parts && parts.card === entry.target && !type.collapsed && !parts.body) showCollapsed(type, true);
      else nearView.unobserve(entry.target);
    }
  }

  function init(appApi) {
    app = appApi;
    listEl = byId('type-list');
    // The panel scrolls, not the page: its box is what "near" is measured by.
    nearView = new IntersectionObserver(onNearView, { root: listEl.closest('.panels'), rootMargin: '800px 0px' });
    filterEl = byId('type-filter');
    listEl.addEventListener('keydown', onKeyDown);
    listEl.addEventListener('focusin', attachList);
    listEl.addEventListener('paste', onPaste);
    filterEl.addEventListener('input', applyFilter);
    byId('add-type').addEventListener('click', addType);
    byId('collapse-all').addEventListener('click', () => setAllCollapsed(true));
    byId('expand-all').addEventListener('click', () => setAllCollapsed(false));
  }

  K.catalogue = { init, render, addTypes, replaceTypes, reveal, TYPE_FIELDS, ATTR_FIELDS };
})(window.Kartavel);
