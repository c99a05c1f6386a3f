// The listed values of one attribute (code, label, definition), edited in a
// list under the attribute's row: added, edited, removed, reordered (buttons
// or Alt+↑/↓), Enter to the next row, and filled from rows pasted from a
// spreadsheet. A list may hold thousands of values, so its rows are made a
// hundred at a time as they near the view, and the engine skips laying out
// the parts out of sight. Rows stand for positions, not for values: after a
// change, the inputs whose text differs from the list are rewritten.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h } = K.dom;
  const M = K.model;

  const CHUNK = 100;
  const ROW_PX = 34;     // a row's height in kartavel.css
  const FIELDS = [
    { key: 'code', label: 'Код', mono: true },
    { key: 'label', label: 'Значення' },
    { key: 'definition', label: 'Визначення' },
  ];
  const KEYS = FIELDS.map(f => f.key);

  function attrTitle(attr) {
    return '«' + (attr.memberName.trim() || 'без назви') + '»';
  }

  // The editor of attr.values. host: {root (the scrolling box), changed(),
  // countChanged(), announce(text), close() (Escape anywhere in the list)}.
  // Returns {node, sync(), refreshTitle(), focusAdd(), destroy()}.
  function editor(attr, host) {
    // Per chunk: its node and, once made, its rows ({node, inputs, up, down}).
    const chunks = [];
    const title = h('span', { class: 'values-title' });
    const list = h('div', { class: 'values-list' });
    const empty = h('p', { class: 'values-empty',
      text: 'Значень ще немає. Додайте їх кнопкою нижче або вставте рядки з таблиці: код, значення, визначення.' });
    const add = h('button', { type: 'button', class: 'btn btn-small', 'data-fkey': attr.id + ':add-value',
      onclick: () => addValue() }, '+ Додати значення');
    const header = h('div', { class: 'values-row values-header', 'aria-hidden': 'true' },
      h('span', { class: 'values-num', text: '№' }), FIELDS.map(f => h('span', { text: f.label })), h('span'));
    const node = h('div', { class: 'values-editor', id: 'values-' + attr.id, role: 'group' },
      h('div', { class: 'values-head' }, title), header, list, empty, add);
    const nearView = new IntersectionObserver(entries => {
      for (const entry of entries) if (entry.isIntersecting) build(chunks.find(c => c.node === entry.target));
    }, { root: host.root, rootMargin: '800px 0px' });

    const count = () => attr.values.length;

    function refreshTitle() {
      const text = 'Перелік значень атрибута ' + attrTitle(attr) + ': ' + K.words.count(count(), 'value');
      title.textContent = text;
      node.setAttribute('aria-label', text);
    }

    function makeRow(i) {
      const inputs = FIELDS.map(f => h('input', {
        type: 'text', class: f.mono ? 'mono' : null, spellcheck: 'false', value: attr.values[i][f.key],
        'aria-label': f.label + ', значення ' + (i + 1), 'data-field': f.key, 'data-fkey': attr.id + ':v' + i + ':' + f.key,
      }));
      const button = (act, symbol, label) => h('button', {
        type: 'button', class: 'icon-btn', 'data-act': act, 'aria-label': label + ' (значення ' + (i + 1) + ')', title: label,
        'data-fkey': attr.id + ':v' + i + ':' + act,
      }, h('span', { 'aria-hidden': 'true', text: symbol }));
      const up = button('up', '↑', 'Перемістити значення вище');
      const down = button('down', '↓', 'Перемістити значення нижче');
      const row = h('div', { class: 'values-row', 'data-value-index': String(i) },
        h('span', { class: 'values-num', text: String(i + 1) }), inputs,
        h('span', { class: 'row-actions' }, up, down, button('remove', '✕', 'Видалити значення')));
      return { node: row, inputs, up, down };
    }

    function build(chunk) {
      if (!chunk || chunk.rows) return;
      nearView.unobserve(chunk.node);
      chunk.rows = [];
      const end = Math.min(chunk.from + CHUNK, count());
      for (let i = chunk.from; i < end; i += 1) chunk.rows.push(makeRow(i));
      chunk.node.replaceChildren(...chunk.rows.map(r => r.node));
      chunk.node.style.removeProperty('height');
      chunk.node.style.containIntrinsicSize = 'auto ' + (chunk.rows.length * ROW_PX) + 'px';
      chunk.node.classList.add('built');
      refreshEnds();
    }

    // As many rows (made or waiting) as the list has values.
    function fitRows() {
      const n = count();
      const wanted = Math.ceil(n / CHUNK);
      while (chunks.length > wanted) {
        const chunk = chunks.pop();
        nearView.unobserve(chunk.node);
        chunk.node.remove();
      }
      chunks.forEach((chunk, k) => {
        const size = Math.min(CHUNK, n - k * CHUNK);
        if (!chunk.rows) {
          chunk.node.style.height = (size * ROW_PX) + 'px';
          return;
        }
        while (chunk.rows.length > size) chunk.rows.pop().node.remove();
        while (chunk.rows.length < size) {
          const row = makeRow(chunk.from + chunk.rows.length);
          chunk.rows.push(row);
          chunk.node.append(row.node);
        }
        chunk.node.style.containIntrinsicSize = 'auto ' + (size * ROW_PX) + 'px';
      });
      while (chunks.length < wanted) {
        const from = chunks.length * CHUNK;
        const chunk = { node: h('div', { class: 'values-chunk' }), from, rows: null };
        chunk.node.style.height = (Math.min(CHUNK, n - from) * ROW_PX) + 'px';
        chunks.push(chunk);
        list.append(chunk.node);
        nearView.observe(chunk.node);
      }
      empty.hidden = n !== 0;
      header.hidden = n === 0;
    }

    function rowAt(i) {
      const chunk = chunks[Math.floor(i / CHUNK)];
      if (!chunk) return null;
      build(chunk);
      return chunk.rows[i - chunk.from] || null;
    }

    // Only the first and last rows' arrows depend on where the list ends.
    let ends = [];
    function refreshEnds() {
      for (const button of ends) button.disabled = false;
      ends = [];
      const first = chunks[0] && chunks[0].rows && chunks[0].rows[0];
      const lastChunk = chunks[chunks.length - 1];
      const last = lastChunk && lastChunk.rows && lastChunk.rows[lastChunk.rows.length - 1];
      if (first) ends.push(first.up);
      if (last) ends.push(last.down);
      for (const button of ends) button.disabled = true;
    }

    // Rows and inputs made to match the list as it is now.
    function sync() {
      fitRows();
      for (const chunk of chunks) {
        if (!chunk.rows) continue;
        chunk.rows.forEach((row, r) => {
          const value = attr.values[chunk.from + r];
          row.inputs.forEach((input, f) => {
            if (input.value !== value[KEYS[f]]) input.value = value[KEYS[f]];
          });
        });
      }
      refreshEnds();
      refreshTitle();
    }

    function focusCell(i, key, range) {
      const row = rowAt(i);
      if (!row) return false;
      const target = KEYS.includes(key) ? row.inputs[KEYS.indexOf(key)] : row[key] || null;
      if (!target || target.disabled) return false;
      target.focus();
      if (target.tagName === 'INPUT') {
        const end = target.value.length;
        target.setSelectionRange(range ? range[0] : end, range ? range[1] : end);
      }
      return true;
    }

    function changedList() {
      sync();
      host.countChanged();
      host.changed();
    }

    function addValue(field) {
      attr.values.push(M.newValue({}));
      changedList();
      focusCell(count() - 1, field || 'code');
      rowAt(count() - 1).node.scrollIntoView({ block: 'nearest' });
    }

    function removeValue(i) {
      const [gone] = attr.values.splice(i, 1);
      changedList();
      if (!(count() && focusCell(Math.min(i, count() - 1), 'remove'))) add.focus();
      const name = gone.code.trim() || gone.label.trim();
      K.history.toast('Видалено значення' + (name ? ' «' + name + '»' : '') + ' атрибута ' + attrTitle(attr));
    }

    function moveValue(i, step, focus) {
      const to = i + step;
      if (to < 0 || to >= count()) return;
      const values = attr.values;
      [values[i], values[to]] = [values[to], values[i]];
      sync();
      host.changed();
      focusCell(to, focus.key, focus.range);
      host.announce('Значення ' + (i + 1) + ' тепер ' + (to + 1));
    }

    // Rows copied from a spreadsheet fill that many values from the row
    // pasted into, cell by cell to the right; values are added as needed.
    function paste(i, key, text) {
      const rows = K.csv.clipboardRows(text);
      const column = KEYS.indexOf(key);
      let cut = 0;
      rows.forEach((cells, r) => {
        if (!attr.values[i + r]) attr.values.push(M.newValue({}));
        cells.forEach((cell, c) => {
          if (column + c < KEYS.length) attr.values[i + r][KEYS[column + c]] = cell;
          else if (cell !== '') cut += 1;
        });
      });
      changedList();
      focusCell(i, key);
      host.announce('Вставлено ' + K.words.count(rows.length, 'line') + ' значень' +
        (cut ? '; клітинок поза трьома стовпцями пропущено: ' + cut : '') + '.');
    }

    function indexOf(target) {
      const row = target.closest && target.closest('[data-value-index]');
      return row && node.contains(row) ? Number(row.getAttribute('data-value-index')) : -1;
    }

    list.addEventListener('input', event => {
      const i = indexOf(event.target);
      const key = event.target.getAttribute('data-field');
      if (i < 0 || !key || !attr.values[i]) return;
      attr.values[i][key] = event.target.value;
      host.changed();
    });
    list.addEventListener('click', event => {
      const button = event.target.closest('[data-act]');
      const i = button ? indexOf(button) : -1;
      if (i < 0) return;
      const act = button.getAttribute('data-act');
      if (act === 'remove') removeValue(i);
      // After a move by button, focus stays on that button, or its twin
      // once it is disabled at an end.
      else moveValue(i, act === 'up' ? -1 : 1, { key: act });
    });
    list.addEventListener('keydown', event => {
      const i = indexOf(event.target);
      if (i < 0) return;
      const key = event.target.getAttribute('data-field') || event.target.getAttribute('data-act');
      if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
        event.preventDefault();
        event.stopPropagation();
        const input = event.target.tagName === 'INPUT' ? event.target : null;
        moveValue(i, event.key === 'ArrowUp' ? -1 : 1, { key, range: input ? [input.selectionStart, input.selectionEnd] : null });
      } else if (event.key === 'Enter' && event.target.tagName === 'INPUT' &&
                 !event.altKey && !event.ctrlKey && !event.metaKey && !event.shiftKey) {
        // As in a spreadsheet: down one row; from the last, a new one.
        event.preventDefault();
        event.stopPropagation();
        if (i + 1 < count()) focusCell(i + 1, key);
        else addValue(key);
      }
    });
    list.addEventListener('paste', event => {
      const i = indexOf(event.target);
      const key = event.target.getAttribute && event.target.getAttribute('data-field');
      const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
      if (i < 0 || !key || !/[\t\r\n]/.test(text.replace(/[\r\n]+$/, ''))) return;
      event.preventDefault();
      event.stopPropagation();
      paste(i, key, text);
    });

    node.addEventListener('keydown', event => {
      if (event.key !== 'Escape' || event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
      event.preventDefault();
      event.stopPropagation();
      host.close();
    });

    sync();
    return {
      node, sync, refreshTitle,
      focusAdd: () => add.focus(),
      destroy: () => nearView.disconnect(),
    };
  }

  K.values = { editor, FIELDS };
})(window.Kartavel);
