// The catalogue as a spreadsheet: CSV that LibreOffice Calc and Excel open
// directly with Cyrillic intact (UTF-8 with a byte order mark, ";" between
// cells as the Ukrainian locale expects, quotes as RFC 4180 has them), one
// row per attribute, or per listed value with its attribute's cells
// repeated, and the reading of such a file back, all or nothing.
// Also the reading of rows copied from a spreadsheet (tab-separated).
// The layout is described in docs/catalogue-csv.md.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, byId } = K.dom;
  const M = K.model;

  const BOM = '\uFEFF';
  const SEPARATOR = ';';
  const MAX_BYTES = 16 * 1024 * 1024;
  const MAX_ERRORS_SHOWN = 10;
  // The app's operation that saves a text file the planner places; the
  // page in the app's window cannot save a download.
  const SAVE_OPERATION = 'save_csv';

  // The columns in file order: whose field, which key, and the header text.
  const COLUMNS = [
    { of: 'type', key: 'code', title: 'Код типу' },
    { of: 'type', key: 'designation', title: 'Назва типу' },
    { of: 'type', key: 'typeName', title: 'typeName' },
    { of: 'type', key: 'geometry_type', title: 'Геометрія' },
    { of: 'type', key: 'uml_package', title: 'UML-пакет' },
    { of: 'type', key: 'dataset', title: 'Набір даних (dataset)' },
    { of: 'attr', key: 'memberName', title: 'Атрибут (memberName)' },
    { of: 'attr', key: 'type', title: 'Тип значення' },
    { of: 'attr', key: 'cardinality', title: 'Кратність' },
    { of: 'attr', key: 'designation', title: 'Визначення' },
    // Last, so the ten columns above keep their places; without it a file
    // would lose the alias on the way back.
    { of: 'type', key: 'dataset_alias', title: 'Псевдонім набору (dataset_alias)' },
    // Later still, for the same reason: the length and a listed value.
    { of: 'attr', key: 'length', title: 'Довжина' },
    { of: 'value', key: 'code', title: 'Код значення' },
    { of: 'value', key: 'label', title: 'Значення' },
    { of: 'value', key: 'definition', title: 'Визначення значення' },
  ];
  // The widths a file may have: before the alias, before the length and
  // values, and today's.
  const WIDTHS = [COLUMNS.length, 11, 10];
  const indexesOf = kind => COLUMNS.map((c, i) => i).filter(i => COLUMNS[i].of === kind);
  const TYPE_COLUMNS = indexesOf('type');
  const ATTR_COLUMNS = indexesOf('attr');
  const VALUE_COLUMNS = indexesOf('value');

  // A cell a spreadsheet would take for a formula gets a leading apostrophe
  // (and one more apostrophe already there is doubled the same way), which
  // reading takes off again.
  const FORMULA_START = /^'*[=+\-@\t\r]/;

  function cellOut(value) {
    const text = FORMULA_START.test(value) ? "'" + value : value;
    return /[";,\r\n]/.test(text) || text !== text.trim() ? '"' + text.replace(/"/g, '""') + '"' : text;
  }

  function cellIn(text) {
    return FORMULA_START.test(text) && text.startsWith("'") ? text.slice(1) : text;
  }

  function line(cells) {
    return cells.map(cellOut).join(SEPARATOR) + '\r\n';
  }

  const hasText = (value, keys) => keys.some(key => value[key] !== '');

  // The file's text, byte order mark first: a row per attribute, one row
  // per listed value for an attribute that has them (its cells repeated),
  // and one row with empty attribute cells for a type without attributes.
  // A value left wholly empty has no row.
  function exportText(types) {
    const parts = [BOM + line(COLUMNS.map(c => c.title))];
    const valueKeys = VALUE_COLUMNS.map(i => COLUMNS[i].key);
    for (const type of types) {
      const cells = (attr, value) => COLUMNS.map(c => {
        const source = c.of === 'type' ? type : c.of === 'attr' ? attr : value;
        return source ? source[c.key] : '';
      });
      if (type.attributes.length === 0) parts.push(line(cells(null, null)));
      for (const attr of type.attributes) {
        const values = attr.values.filter(v => hasText(v, valueKeys));
        if (values.length === 0) parts.push(line(cells(attr, null)));
        for (const value of values) parts.push(line(cells(attr, value)));
      }
    }
    return parts.join('');
  }

  // Records of delimited text: [{line, cells}], line being where the record
  // starts in the text (from 1). Quoted cells may hold the separator, quotes
  // ("") and line breaks; a CR LF inside one becomes LF. Blank lines are
  // skipped. An unclosed quote, or text right after a closing quote, is an
  // error {line, message}.
  function parse(text, separator) {
    const records = [];
    let cells = [];
    let cell = '';
    let fresh = true;      // at the start of a cell
    let quoted = false;
    let lineNo = 1;
    let start = 1;
    const endRecord = () => {
      cells.push(cell);
      if (!(cells.length === 1 && cells[0] === '' && fresh)) records.push({ line: start, cells });
      cells = [];
      cell = '';
      fresh = true;
    };
    for (let i = 0; i < text.length; i += 1) {
      const ch = text[i];
      if (quoted) {
        if (ch === '"') {
          if (text[i + 1] === '"') {
            cell += '"';
            i += 1;
            continue;
          }
          quoted = false;
          const next = text[i + 1];
          if (next !== undefined && next !== separator && next !== '\n' && next !== '\r') {
            return { records, error: { line: lineNo, message: 'після лапок, що закривають клітинку, іде «' + next + '»' } };
          }
        } else if (ch === '\r' && text[i + 1] === '\n') {
          // CR LF inside a cell is kept as one line break.
        } else {
          if (ch === '\n' || ch === '\r') lineNo += 1;
          cell += ch === '\r' ? '\n' : ch;
        }
        continue;
      }
      if (ch === '"' && fresh) {
        quoted = true;
        fresh = false;
        continue;
      }
      if (ch === separator) {
        cells.push(cell);
        cell = '';
        fresh = true;
        continue;
      }
      if (ch === '\r' || ch === '\n') {
        if (ch === '\r' && text[i + 1] === '\n') i += 1;
        endRecord();
        lineNo += 1;
        start = lineNo;
        continue;
      }
      cell += ch;
      fresh = false;
    }
    if (quoted) return { records, error: { line: start, message: 'лапки, відкриті тут, не закрито до кінця файлу' } };
    if (!fresh || cell !== '' || cells.length) endRecord();
    return { records, error: null };
  }

  // Rows copied from a spreadsheet: tab-separated cells, a line per row.
  // Text a spreadsheet did not quote (a lone quote in a cell) is taken as it is.
  function clipboardRows(text) {
    const trimmed = text.replace(/(\r\n|\r|\n)+$/, '');
    const parsed = parse(trimmed, '\t');
    if (!parsed.error) return parsed.records.map(r => r.cells);
    return trimmed.split(/\r\n|\r|\n/).map(row => row.split('\t'));
  }

  function headerMatches(cells, width) {
    return cells.length === width && cells.every((cell, i) => cell.trim() === COLUMNS[i].title);
  }

  // The bytes of a file, as a catalogue: {ok: true, types} with types as
  // plain objects for the draft, or {ok: false, errors: [text]} naming lines.
  // Nothing is returned in part: one bad row and the file is refused.
  function importBytes(bytes) {
    if (bytes.byteLength > MAX_BYTES) {
      return { ok: false, errors: ['Файл завеликий для каталогу (понад 16 МБ).'] };
    }
    let text;
    try {
      text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) {
      return { ok: false, errors: [badEncoding(bytes)] };
    }
    return importText(text);
  }

  // Names the first line that is not UTF-8: a file saved as "CSV" rather than
  // "CSV UTF-8" from a spreadsheet is the usual case.
  function badEncoding(bytes) {
    const view = new Uint8Array(bytes);
    const decoder = new TextDecoder('utf-8', { fatal: true });
    let from = 0;
    let lineNo = 1;
    for (let i = 0; i <= view.length; i += 1) {
      if (i === view.length || view[i] === 0x0a) {
        try {
          decoder.decode(view.subarray(from, i));
        } catch (e) {
          break;
        }
        from = i + 1;
        lineNo += 1;
      }
    }
    return 'Рядок ' + lineNo + ': текст не в кодуванні UTF-8. Збережіть таблицю як «CSV UTF-8» і спробуйте ще раз.';
  }

  function importText(raw) {
    const text = raw.startsWith(BOM) ? raw.slice(1) : raw;
    // The separator is the one that makes the first line our header: ";" as
    // written here, "," or a tab as other spreadsheet settings save it.
    let parsed = null;
    let width = 0;
    for (const separator of [SEPARATOR, ',', '\t']) {
      const attempt = parse(text, separator);
      const first = attempt.records[0];
      if (!first || first.line !== 1) continue;
      const w = WIDTHS.find(n => headerMatches(first.cells, n));
      if (w) {
        parsed = attempt;
        width = w;
        break;
      }
    }
    if (!parsed) {
      return {
        ok: false,
        errors: ['Рядок 1: це не каталог — очікується заголовок «' + COLUMNS.map(c => c.title).join(SEPARATOR) + '».'],
      };
    }
    const errors = [];
    if (parsed.error) errors.push('Рядок ' + parsed.error.line + ': ' + parsed.error.message + '.');
    const rows = parsed.records.slice(1);
    for (const row of rows) {
      if (row.cells.length !== width) {
        errors.push('Рядок ' + row.line + ': ' + K.words.count(row.cells.length, 'cell') +
          ' замість ' + width + '.');
      }
    }
    if (errors.length) return { ok: false, errors };
    if (rows.length === 0) return { ok: false, errors: ['У файлі немає жодного рядка каталогу під заголовком.'] };
    const grouped = groupTypes(rows.map(r => ({ line: r.line, cells: r.cells.map(cellIn) })));
    return grouped.errors.length ? { ok: false, errors: grouped.errors } : { ok: true, types: grouped.types };
  }

  // A cell of a row, empty when the file's width stops short of it.
  const cellOf = (cells, i) => (cells[i] === undefined ? '' : cells[i]);
  const keyOf = (cells, columns) => JSON.stringify(columns.map(i => cellOf(cells, i)));

  // Rows in a run with the same type cells make one type; a type whose only
  // row has every attribute cell empty has no attributes. A row with a
  // listed value whose attribute cells are those of the row above adds the
  // value to that attribute; a row that names the same attribute as the row
  // above but describes it otherwise is an error, as the two could not both
  // be right. Gives {types, errors}.
  function groupTypes(rows) {
    const types = [];
    const errors = [];
    let current = null;
    let currentKey = null;
    let previous = null;   // {cells, attr} of the row above, in the same type
    for (const { line: lineNo, cells } of rows) {
      const key = keyOf(cells, TYPE_COLUMNS);
      if (key !== currentKey) {
        current = { attributes: [] };
        for (const i of TYPE_COLUMNS) current[COLUMNS[i].key] = cellOf(cells, i);
        types.push(current);
        currentKey = key;
        previous = null;
      }
      const value = {};
      for (const i of VALUE_COLUMNS) value[COLUMNS[i].key] = cellOf(cells, i);
      const listed = hasText(value, Object.keys(value));
      if (listed && previous && keyOf(previous.cells, ATTR_COLUMNS) === keyOf(cells, ATTR_COLUMNS)) {
        previous.attr.values.push(value);
        continue;
      }
      const attr = { values: listed ? [value] : [] };
      for (const i of ATTR_COLUMNS) attr[COLUMNS[i].key] = cellOf(cells, i);
      if (!/^[0-9]*$/.test(attr.length.trim()) || Number(attr.length) > M.MAX_LENGTH) {
        errors.push('Рядок ' + lineNo + ': довжина «' + attr.length + '» не є цілим числом від 1 до ' + M.MAX_LENGTH + '.');
      }
      if (listed && previous && attr.memberName.trim() !== '' && previous.attr.memberName === attr.memberName &&
          previous.attr.values.length > 0) {
        errors.push('Рядок ' + lineNo + ': атрибут «' + attr.memberName + '» описано не так, як у рядку вище; ' +
          'у рядках значень одного атрибута його клітинки мають бути однакові.');
      }
      current.attributes.push(attr);
      previous = { cells, attr };
    }
    for (const type of types) {
      const only = type.attributes[0];
      if (type.attributes.length === 1 && only.values.length === 0 &&
          ATTR_COLUMNS.every(i => only[COLUMNS[i].key] === '')) type.attributes = [];
    }
    return { types, errors };
  }

  // ---- on the page ----------------------------------------------------------

  let app = null;

  function errorBox() {
    return byId('csv-error');
  }

  function showErrors(errors, heading) {
    const box = errorBox();
    const shown = errors.slice(0, MAX_ERRORS_SHOWN);
    const more = errors.length - shown.length;
    const parts = [h('strong', { text: heading || 'Каталог не імпортовано, нічого не змінилося. ' })];
    if (shown.length === 1) parts.push(shown[0]);
    else parts.push(h('ul', null, shown.map(text => h('li', { text }))));
    if (more > 0) parts.push(h('p', { text: '…і ще ' + K.words.count(more, 'error') + '.' }));
    box.replaceChildren(...parts);
    box.hidden = false;
  }

  function fileName() {
    return M.documentFileName(app.draft().meta).replace(/^Специфікація_/, 'Каталог_').replace(/\.docx$/, '.csv');
  }

  function announce(text) {
    byId('catalogue-note').textContent = text;
  }

  // Through the app's save operation when it has one (the planner picks the
  // place in its dialog); else as a download, which a browser engine saves.
  // The operation answers {"path"}, {"cancelled": true} or {"error"}.
  async function exportCatalogue() {
    errorBox().hidden = true;
    if (window.PageAPI && typeof window.PageAPI[SAVE_OPERATION] === 'function') {
      await app.exclusive(async () => {
        let answer;
        try {
          answer = JSON.parse(await app.call(SAVE_OPERATION, exportText(app.draft().types), fileName()));
        } catch (error) {
          answer = { error: app.errorText(error) };
        }
        if (answer && typeof answer.path === 'string') announce('Каталог збережено: ' + answer.path);
        else if (answer && answer.cancelled === true) announce('');
        else showErrors([answer && typeof answer.error === 'string' ? answer.error : 'Невідома помилка'], 'Каталог не збережено. ');
      });
      return;
    }
    const blob = new Blob([exportText(app.draft().types)], { type: 'text/csv;charset=utf-8' });
    const url = URL.createObjectURL(blob);
    const link = h('a', { href: url, download: fileName(), hidden: true });
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async function importFile(file) {
    errorBox().hidden = true;
    let outcome;
    try {
      outcome = importBytes(await file.arrayBuffer());
    } catch (error) {
      outcome = { ok: false, errors: ['Файл не прочитано: ' + app.errorText(error)] };
    }
    if (!outcome.ok) {
      showErrors(outcome.errors);
      return;
    }
    const types = outcome.types.map(t => M.newType(t));
    K.catalogue.replaceTypes(types);
    app.countsChanged();
    const attrs = types.reduce((n, t) => n + t.attributes.length, 0);
    const values = types.reduce((n, t) => t.attributes.reduce((m, a) => m + a.values.length, n), 0);
    K.history.toast('Каталог замінено: ' + K.words.count(types.length, 'type') + ', ' +
      K.words.count(attrs, 'attribute') + (values ? ', ' + K.words.count(values, 'value') : ''));
  }

  function init(appApi) {
    app = appApi;
    const picker = h('input', { type: 'file', accept: '.csv,text/csv', hidden: true, id: 'csv-file' });
    picker.addEventListener('change', () => {
      const file = picker.files && picker.files[0];
      picker.value = '';
      if (file) importFile(file);
    });
    const box = h('div', { class: 'alert alert-error', id: 'csv-error', role: 'alert', hidden: true });
    byId('type-list').before(box);
    document.body.append(picker);
    byId('csv-export').addEventListener('click', exportCatalogue);
    byId('csv-import').addEventListener('click', () => picker.click());
  }

  K.csv = { COLUMNS, exportText, importText, importBytes, parse, clipboardRows, init };
})(window.Kartavel);
