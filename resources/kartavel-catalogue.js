// The feature catalogue editor: feature types with their attributes, which
// the planner adds, edits, reorders (buttons or Alt+↑/↓), collapses, finds by
// name and removes. It edits the draft's types in place and reports each
// change through app.changed().
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, clear, byId, count, confirmDialog } = K.dom;
  const M = K.model;

  const TYPE_FIELDS = [
    { key: 'code', label: 'Код', mono: true, placeholder: () => 'напр. BLD_01' },
    { key: 'designation', label: 'Назва типу', placeholder: t => t.code.trim() || 'як код' },
    { key: 'typeName', label: 'typeName', mono: true, placeholder: t => t.code.trim() || 'як код' },
    { key: 'geometry_type', label: 'Геометрія', mono: true, list: 'geometry-types', placeholder: () => '—' },
    { key: 'uml_package', label: 'UML-пакет', placeholder: () => '—' },
    { key: 'dataset', label: 'Набір даних (dataset)', placeholder: () => '—' },
    { key: 'dataset_alias', label: 'Показувати набір як', placeholder: t => t.dataset.trim() || '—' },
  ];

  const ATTR_FIELDS = [
    { key: 'memberName', label: 'Атрибут', mono: true },
    { key: 'type', label: 'Тип значення', list: 'value-types', mono: true },
    { key: 'cardinality', label: 'Кратність', list: 'cardinalities', mono: true },
    { key: 'designation', label: 'Визначення' },
  ];

  let app = null;
  let listEl = null;
  let filterEl = null;
  // Per type id, the header parts that follow typing without a re-render.
  let heads = new Map();

  function types() {
    return app.draft().types;
  }

  function displayName(type) {
    return type.designation.trim() || type.code.trim();
  }

  function geometryLabel(type) {
    return type.geometry_type.split('GM_').join('');
  }

  function iconButton(symbol, label, fkey, onclick, disabled) {
    return h('button', {
      type: 'button', class: 'icon-btn', 'aria-label': label, title: label,
      'data-fkey': fkey, onclick, disabled: !!disabled,
    }, h('span', { 'aria-hidden': 'true', text: symbol }));
  }

  function refreshHead(type) {
    const parts = heads.get(type.id);
    if (!parts) return;
    const name = displayName(type);
    parts.title.textContent = name || 'Тип без назви';
    parts.title.classList.toggle('muted', !name);
    parts.code.textContent = type.code.trim();
    parts.code.hidden = !type.code.trim() || type.code.trim() === name;
    parts.geometry.textContent = geometryLabel(type).trim();
    parts.geometry.hidden = !type.geometry_type.trim();
    parts.attrs.textContent = count(type.attributes.length, 'атрибут', 'атрибути', 'атрибутів');
    for (const [key, input] of parts.inputs) {
      const field = TYPE_FIELDS.find(f => f.key === key);
      input.placeholder = field.placeholder(type);
    }
  }

  function typeField(type, field) {
    const id = 'f-' + type.id + '-' + field.key;
    const input = h('input', {
      id, type: 'text', class: field.mono ? 'mono' : null, list: field.list, value: type[field.key],
      placeholder: field.placeholder(type), spellcheck: 'false', 'data-fkey': type.id + ':' + field.key,
      oninput: event => {
        type[field.key] = event.target.value;
        refreshHead(type);
        app.changed();
      },
    });
    heads.get(type.id).inputs.set(field.key, input);
    return h('div', { class: 'field' }, h('label', { for: id, text: field.label }), input);
  }

  function attributeRow(type, attr, index) {
    const last = type.attributes.length - 1;
    const cells = ATTR_FIELDS.map(field => h('td', null, h('input', {
      type: 'text', class: field.mono ? 'mono' : null, list: field.list, value: attr[field.key],
      'aria-label': field.label + ', рядок ' + (index + 1), spellcheck: 'false',
      'data-fkey': attr.id + ':' + field.key,
      oninput: event => {
        attr[field.key] = event.target.value;
        app.changed();
      },
    })));
    const actions = h('td', { class: 'row-actions' },
      iconButton('↑', 'Перемістити атрибут вище', attr.id + ':up', () => moveAttribute(type, attr, -1), index === 0),
      iconButton('↓', 'Перемістити атрибут нижче', attr.id + ':down', () => moveAttribute(type, attr, 1), index === last),
      iconButton('✕', 'Видалити атрибут', attr.id + ':remove', () => removeAttribute(type, attr)));
    return h('tr', { 'data-attr-id': attr.id }, cells, actions);
  }

  function attributesBlock(type) {
    const add = h('button', {
      type: 'button', class: 'btn btn-small', 'data-fkey': type.id + ':add-attr',
      onclick: () => addAttribute(type),
    }, '+ Додати атрибут');
    if (type.attributes.length === 0) {
      return h('div', { class: 'attrs-block' }, h('p', { class: 'attrs-empty', text: 'Атрибутів ще немає.' }), add);
    }
    const head = h('tr', null,
      ATTR_FIELDS.map(f => h('th', { scope: 'col', text: f.label })),
      h('th', { scope: 'col', class: 'row-actions' }, h('span', { class: 'sr-only', text: 'Дії' })));
    const body = h('tbody', null, type.attributes.map((a, i) => attributeRow(type, a, i)));
    return h('div', { class: 'attrs-block' },
      h('table', { class: 'attrs' },
        h('colgroup', null, h('col', { class: 'c-name' }), h('col', { class: 'c-type' }), h('col', { class: 'c-card' }),
          h('col', { class: 'c-def' }), h('col', { class: 'c-act' })),
        h('thead', null, head), body),
      add);
  }

  function typeCard(type, index, total) {
    const bodyId = 'body-' + type.id;
    const parts = {
      title: h('span', { class: 'type-title' }),
      code: h('span', { class: 'badge badge-code mono' }),
      geometry: h('span', { class: 'badge badge-geom' }),
      attrs: h('span', { class: 'type-attr-count' }),
      inputs: new Map(),
    };
    heads.set(type.id, parts);
    const toggle = h('button', {
      type: 'button', class: 'type-toggle', 'aria-expanded': String(!type.collapsed), 'aria-controls': bodyId,
      'data-fkey': type.id + ':toggle', onclick: () => toggleType(type),
    }, h('span', { class: 'chevron', 'aria-hidden': 'true' }), h('span', { class: 'type-num', text: '3.' + (index + 1) }), parts.title);
    const head = h('div', { class: 'type-head' },
      toggle,
      h('span', { class: 'type-meta' }, parts.code, parts.geometry, parts.attrs),
      h('span', { class: 'type-actions' },
        iconButton('↑', 'Перемістити тип вище', type.id + ':up', () => moveType(type, -1), index === 0),
        iconButton('↓', 'Перемістити тип нижче', type.id + ':down', () => moveType(type, 1), index === total - 1),
        iconButton('✕', 'Видалити тип', type.id + ':remove', () => removeType(type))));
    const body = h('div', { class: 'type-body', id: bodyId, hidden: type.collapsed },
      h('div', { class: 'type-fields' }, TYPE_FIELDS.map(f => typeField(type, f))),
      attributesBlock(type));
    refreshHead(type);
    return h('section', { class: 'type-card' + (type.collapsed ? ' collapsed' : ''), 'data-type-id': type.id }, head, body);
  }

  function focusKey(key) {
    if (!key) return false;
    const node = listEl.querySelector('[data-fkey="' + CSS.escape(key) + '"]');
    if (!node || node.disabled) return false;
    node.focus();
    return true;
  }

  // Rebuilds the list; the element that had focus (or the first of the
  // given keys that can take it) has it again afterwards.
  function render(...preferred) {
    const active = document.activeElement;
    const activeKey = active && listEl.contains(active) ? active.getAttribute('data-fkey') : null;
    heads = new Map();
    clear(listEl);
    const list = types();
    list.forEach((type, i) => listEl.append(typeCard(type, i, list.length)));
    applyFilter();
    app.countsChanged();
    for (const key of [...preferred, activeKey]) {
      if (focusKey(key)) break;
    }
  }

  function applyFilter() {
    const query = filterEl.value.trim().toLocaleLowerCase('uk');
    let shown = 0;
    for (const card of listEl.children) {
      const type = types().find(t => t.id === card.getAttribute('data-type-id'));
      const haystack = [type.designation, type.code, type.typeName].join('\n').toLocaleLowerCase('uk');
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
    app.changed();
    render(type.id + ':toggle');
  }

  function setAllCollapsed(collapsed) {
    for (const type of types()) type.collapsed = collapsed;
    app.changed();
    render();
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
    if (!move(types(), type, step)) return;
    app.changed();
    const place = types().indexOf(type) + 1;
    announce('«' + (displayName(type) || 'Тип без назви') + '» тепер 3.' + place);
    render(...moveFocusKeys(type.id, step, byKeyboard));
  }

  function moveAttribute(type, attr, step, byKeyboard) {
    if (!move(type.attributes, attr, step)) return;
    app.changed();
    render(...moveFocusKeys(attr.id, step, byKeyboard));
  }

  function hasContent(type) {
    return type.attributes.length > 0 || M.TYPE_KEYS.some(key => type[key].trim() !== '');
  }

  async function removeType(type) {
    const name = displayName(type) || 'Тип без назви';
    if (hasContent(type)) {
      const sure = await confirmDialog({
        title: 'Видалити тип?',
        text: '«' + name + '» і ' + count(type.attributes.length, 'атрибут', 'атрибути', 'атрибутів') + ' буде видалено з каталогу.',
        accept: 'Видалити', danger: true,
      });
      if (!sure) return;
    }
    const list = types();
    const index = list.indexOf(type);
    if (index < 0) return;
    list.splice(index, 1);
    app.changed();
    announce('Тип «' + name + '» видалено');
    const next = list[index] || list[index - 1];
    render(next ? next.id + ':toggle' : null);
    if (!next) byId('add-type').focus();
  }

  function removeAttribute(type, attr) {
    const index = type.attributes.indexOf(attr);
    if (index < 0) return;
    type.attributes.splice(index, 1);
    app.changed();
    const next = type.attributes[index] || type.attributes[index - 1];
    render(next ? next.id + ':remove' : type.id + ':add-attr');
  }

  function addAttribute(type) {
    const attr = M.newAttribute({});
    type.attributes.push(attr);
    type.collapsed = false;
    app.changed();
    render(attr.id + ':memberName');
  }

  function reveal(type, key) {
    filterEl.value = '';
    render(type.id + ':' + key);
    const card = listEl.querySelector('[data-type-id="' + CSS.escape(type.id) + '"]');
    if (card) card.scrollIntoView({ block: 'nearest' });
  }

  function addType() {
    const type = M.newType({});
    types().push(type);
    app.changed();
    reveal(type, 'code');
  }

  // Appends ready-made types (from layers); the list is re-rendered once.
  function addTypes(newTypes) {
    types().push(...newTypes);
    app.changed();
    render();
  }

  // Enter in an attribute cell goes down one row, like a spreadsheet; from
  // the last row it opens a new one, so a long list is typed without the mouse.
  function enterInAttribute(event) {
    const row = event.target.closest('[data-attr-id]');
    const card = event.target.closest('[data-type-id]');
    const key = event.target.getAttribute('data-fkey');
    if (!row || !card || !key) return;
    const type = types().find(t => t.id === card.getAttribute('data-type-id'));
    const at = type ? type.attributes.findIndex(a => a.id === row.getAttribute('data-attr-id')) : -1;
    if (at < 0) return;
    event.preventDefault();
    const field = key.slice(key.indexOf(':') + 1);
    const next = type.attributes[at + 1];
    if (next) {
      focusKey(next.id + ':' + field);
      return;
    }
    const attr = M.newAttribute({});
    type.attributes.push(attr);
    app.changed();
    render(attr.id + ':' + field);
  }

  function onKeyDown(event) {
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
    const type = types().find(t => t.id === card.getAttribute('data-type-id'));
    if (!type) return;
    if (row) {
      const attr = type.attributes.find(a => a.id === row.getAttribute('data-attr-id'));
      if (attr) moveAttribute(type, attr, step, true);
    } else {
      moveType(type, step, true);
    }
  }

  function init(appApi) {
    app = appApi;
    listEl = byId('type-list');
    filterEl = byId('type-filter');
    listEl.addEventListener('keydown', onKeyDown);
    filterEl.addEventListener('input', applyFilter);
    byId('add-type').addEventListener('click', addType);
    byId('collapse-all').addEventListener('click', () => setAllCollapsed(true));
    byId('expand-all').addEventListener('click', () => setAllCollapsed(false));
  }

  K.catalogue = { init, render, addTypes };
})(window.Kartavel);
