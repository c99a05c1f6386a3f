// The "Документ" tab: how the document is laid out for submission to a
// council (page numbers, repeated table titles, the approval block, the
// optional sections) and what the metadata record says beyond the project
// form. The draft keeps the planner's texts as typed; submission() turns
// them into the payload's "submission" object, every empty field left out.
// K.documentSettings is pure; K.documentTab is the panel.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  // ---- pure: the draft's part and the payload's -----------------------------

  // Texts kept as typed, in the order the tab shows them.
  const TEXT_KEYS = [
    'approval_position', 'approval_name', 'approval_date', 'project_code', 'place', 'year',
    'version', 'date', 'extent_from', 'extent_to',
    'horizontal', 'vertical',
    'lineage', 'sources',
    'frequency', 'responsible',
    'other_formats', 'encoding', 'medium',
    'md_standard', 'md_published', 'abstract', 'keywords',
  ];
  const SIGNATORY_KEYS = ['position', 'name'];
  const QUALITY_KEYS = ['element', 'measure', 'level'];

  // The delivery formats offered as choices: key → the document's text.
  const FORMATS = {
    gdb: 'File Geodatabase (GDB)',
    geojson: 'GeoJSON',
    gpkg: 'GeoPackage (GPKG)',
  };

  const isObject = value => value !== null && typeof value === 'object' && !Array.isArray(value);
  const text = value => (typeof value === 'string' ? value : '');
  const count = value => (Number.isInteger(value) && value >= 0 ? value : null);

  function empty() {
    const doc = { on: false };
    for (const key of TEXT_KEYS) doc[key] = '';
    doc.signatories = [];
    doc.quality = [];
    doc.formats = [];
    doc.check = null;
    return doc;
  }

  function rows(raw, keys) {
    if (!Array.isArray(raw)) return [];
    return raw.filter(isObject).map(row => {
      const out = {};
      for (const key of keys) out[key] = text(row[key]);
      return out;
    });
  }

  function isoDate(value) {
    if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) return false;
    const [y, m, d] = value.split('-').map(Number);
    const date = new Date(Date.UTC(y, m - 1, d));
    return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
  }

  // The last check's result as kept: {date, conforms, findings,
  // unmatched_types, unmatched_layers}; null when it is not one.
  function evidence(raw) {
    if (!isObject(raw) || typeof raw.conforms !== 'boolean' || !isoDate(raw.date)) return null;
    const out = { date: raw.date, conforms: raw.conforms };
    for (const key of ['findings', 'unmatched_types', 'unmatched_layers']) {
      if (count(raw[key]) === null) return null;
      out[key] = raw[key];
    }
    return out;
  }

  // Whatever a stored draft or project file gave back, field by field.
  function restore(raw) {
    const doc = empty();
    if (!isObject(raw)) return doc;
    doc.on = raw.on === true;
    for (const key of TEXT_KEYS) doc[key] = text(raw[key]);
    doc.signatories = rows(raw.signatories, SIGNATORY_KEYS);
    doc.quality = rows(raw.quality, QUALITY_KEYS);
    doc.formats = Object.keys(FORMATS).filter(key => Array.isArray(raw.formats) && raw.formats.includes(key));
    doc.check = evidence(raw.check);
    return doc;
  }

  // Sets key when the value is filled: a non-empty text, array or object.
  function put(target, key, value) {
    if (value === undefined || value === '' || (Array.isArray(value) && !value.length) ||
        (isObject(value) && !Object.keys(value).length)) return;
    target[key] = value;
  }

  function filledRows(list, keys) {
    return list.map(row => {
      const out = {};
      for (const key of keys) put(out, key, row[key].trim());
      return out;
    }).filter(row => Object.keys(row).length);
  }

  function splitList(value, separators) {
    return value.split(separators).map(part => part.trim()).filter(Boolean);
  }

  // Does the project's BBOX text hold four numbers ("30.2394, 50.2131,
  // 30.8254, 50.5909 (WGS 84)")? What stands in brackets is a note.
  function bboxHasFourNumbers(value) {
    const numbers = text(value).replace(/\([^)]*\)/g, ' ').match(/[-+]?\d+(?:\.\d+)?/g);
    return numbers !== null && numbers.length === 4;
  }

  // [west, south, east, north] around the readable inspected layers' WGS 84
  // extents; null when none has one.
  function inspectedExtent(inspected) {
    const boxes = (Array.isArray(inspected) ? inspected : [])
      .filter(r => r && r.error === null && Array.isArray(r.extent_wgs84) && r.extent_wgs84.length === 4)
      .map(r => r.extent_wgs84);
    if (!boxes.length) return null;
    return boxes.reduce((u, b) => [Math.min(u[0], b[0]), Math.min(u[1], b[1]), Math.max(u[2], b[2]), Math.max(u[3], b[3])]);
  }

  // The payload's "submission": null when the setting is off (generate then
  // writes the document as it always has). With forMetadata, the filled
  // fields whatever the setting (null when none is), with the WGS 84 box of
  // the inspected layers when the project's BBOX gives none. draft (meta,
  // inspected) lends the project's coordinate system and layers.
  function submission(doc, forMetadata, draft) {
    doc = doc || empty();
    if (!doc.on && !forMetadata) return null;
    const meta = draft && isObject(draft.meta) ? draft.meta : {};
    const field = key => text(doc[key]).trim();
    const date = key => (isoDate(field(key)) ? field(key) : '');
    const out = {};
    put(out, 'version', field('version'));
    put(out, 'date', date('date'));
    const extent = {};
    put(extent, 'from', date('extent_from'));
    put(extent, 'to', date('extent_to'));
    put(out, 'temporal_extent', extent);
    put(out, 'project_code', field('project_code'));
    put(out, 'place', field('place'));
    put(out, 'year', field('year'));
    const approval = {};
    put(approval, 'position', field('approval_position'));
    put(approval, 'name', field('approval_name'));
    put(approval, 'date', date('approval_date'));
    put(out, 'approval', approval);
    put(out, 'signatories', filledRows(doc.signatories, SIGNATORY_KEYS));
    // An empty horizontal system is the project's, shown grey in its field.
    const reference = {};
    put(reference, 'horizontal', field('horizontal') ||
      (field('vertical') ? text(meta.crs).trim() || K.model.FALLBACK.crs : ''));
    put(reference, 'vertical', field('vertical'));
    put(out, 'reference_systems', reference);
    const quality = {};
    put(quality, 'elements', filledRows(doc.quality, QUALITY_KEYS));
    if (doc.check) quality.check = { ...doc.check };
    put(out, 'quality', quality);
    const lineage = {};
    put(lineage, 'statement', field('lineage'));
    put(lineage, 'sources', splitList(field('sources'), /\n/));
    put(out, 'lineage', lineage);
    const maintenance = {};
    if (K.words.label('maintenance_frequency', field('frequency')) !== undefined) maintenance.frequency = field('frequency');
    put(maintenance, 'responsible', field('responsible'));
    put(out, 'maintenance', maintenance);
    const delivery = {};
    put(delivery, 'formats', Object.keys(FORMATS).filter(key => doc.formats.includes(key)).map(key => FORMATS[key])
      .concat(splitList(field('other_formats'), /[,;\n]/)));
    put(delivery, 'encoding', field('encoding'));
    put(delivery, 'medium', field('medium'));
    put(out, 'delivery', delivery);
    const metadata = {};
    put(metadata, 'standard', field('md_standard'));
    put(metadata, 'published_at', field('md_published'));
    put(out, 'metadata', metadata);
    put(out, 'abstract', field('abstract'));
    put(out, 'keywords', splitList(field('keywords'), /[,;\n]/));
    if (forMetadata && draft && !bboxHasFourNumbers(meta.bbox)) {
      const box = inspectedExtent(draft.inspected);
      if (box) out.bbox_wgs84 = box;
    }
    if (doc.on) return out;
    return Object.keys(out).length ? out : null;
  }

  function localDate(date) {
    const pad = n => String(n).padStart(2, '0');
    return date.getFullYear() + '-' + pad(date.getMonth() + 1) + '-' + pad(date.getDate());
  }

  // A check report (the check tab's, or the summary a project keeps) as the
  // evidence the quality section cites; null when it is not a report.
  function checkEvidence(report, date) {
    if (!isObject(report) || typeof report.conforms !== 'boolean') return null;
    const number = value => (Array.isArray(value) ? value.length : count(value) || 0);
    return {
      date: isoDate(report.date) ? report.date : date || localDate(new Date()),
      conforms: report.conforms,
      findings: number(report.findings),
      unmatched_types: number(report.unmatched_types),
      unmatched_layers: number(report.unmatched_layers),
    };
  }

  K.documentSettings = { empty, restore, submission, checkEvidence, bboxHasFourNumbers, FORMATS };

  // ---- the panel -------------------------------------------------------------

  const { h, clear, byId } = K.dom;
  let app = null;

  function doc() {
    return app.draft().document;
  }

  function shownDate(iso) {
    const [y, m, d] = iso.split('-');
    return d + '.' + m + '.' + y;
  }

  function fieldId(key) {
    return 'doc-' + key.replace(/_/g, '-');
  }

  // One labelled field bound to a text of the draft's document part.
  // options: kind (text|date|textarea|select), hint, list, placeholder, wide, choices.
  function field(key, label, options = {}) {
    const id = fieldId(key);
    const attrs = { id, 'data-doc': key, 'data-fkey': 'document:' + key, spellcheck: 'false' };
    if (options.hint) attrs['aria-describedby'] = id + '-hint';
    let input;
    if (options.kind === 'textarea') {
      input = h('textarea', { ...attrs, rows: options.rows || 3, spellcheck: 'true' });
    } else if (options.kind === 'select') {
      input = h('select', attrs, options.choices.map(([value, name]) => h('option', { value, text: name })));
    } else {
      input = h('input', { ...attrs, type: options.kind === 'date' ? 'date' : 'text', list: options.list,
        placeholder: options.placeholder, autocomplete: 'off', inputmode: options.inputmode });
    }
    return h('div', { class: options.wide ? 'field field-wide' : 'field' },
      h('label', { for: id, text: label }), input,
      options.hint ? h('span', { class: 'field-hint', id: id + '-hint', text: options.hint }) : null);
  }

  function section(title, hint, ...children) {
    return h('section', { class: 'card doc-card', 'aria-label': title },
      h('h2', { class: 'card-title', text: title }),
      hint ? h('p', { class: 'card-hint', text: hint }) : null,
      children);
  }

  function grid(...fields) {
    return h('div', { class: 'field-grid' }, fields);
  }

  function grid3(...fields) {
    return h('div', { class: 'field-grid three' }, fields);
  }

  // A list of rows (signatories, quality elements) with add and remove.
  function rowList(listKey, columns, addLabel, rowName) {
    const body = h('tbody', { id: 'doc-' + listKey + '-rows' });
    const table = h('table', { class: 'doc-rows', id: 'doc-' + listKey },
      h('thead', null, h('tr', null, columns.map(c => h('th', { scope: 'col', text: c.label })),
        h('th', { class: 'c-act' }, h('span', { class: 'sr-only', text: 'Дія' })))),
      body);
    const add = h('button', {
      type: 'button', class: 'btn btn-small', id: 'doc-' + listKey + '-add',
      onclick: () => {
        const row = {};
        for (const c of columns) row[c.key] = '';
        doc()[listKey].push(row);
        app.changed();
        renderRows(listKey, columns, rowName);
        const inputs = body.querySelectorAll('tr:last-child input');
        if (inputs.length) inputs[0].focus();
      },
    }, addLabel);
    return h('div', { class: 'doc-rows-block', 'data-rows': listKey }, table, add);
  }

  function renderRows(listKey, columns, rowName) {
    const body = byId('doc-' + listKey + '-rows');
    clear(body);
    const list = doc()[listKey];
    byId('doc-' + listKey).hidden = list.length === 0;
    list.forEach((row, at) => {
      body.append(h('tr', null, columns.map(c => h('td', null, h('input', {
        type: 'text', value: row[c.key], list: c.list, autocomplete: 'off',
        'aria-label': c.label + ' (' + rowName + ' ' + (at + 1) + ')',
        'data-fkey': 'document:' + listKey + '.' + at + '.' + c.key,
        oninput: event => {
          doc()[listKey][at][c.key] = event.target.value;
          app.changed();
        },
      }))), h('td', { class: 'c-act' }, h('button', {
        type: 'button', class: 'icon-btn', title: 'Прибрати', 'aria-label': 'Прибрати: ' + rowName + ' ' + (at + 1),
        onclick: () => {
          doc()[listKey].splice(at, 1);
          app.changed();
          renderRows(listKey, columns, rowName);
          const next = body.querySelector('tr:nth-child(' + Math.min(at + 1, doc()[listKey].length) + ') input');
          (next || byId('doc-' + listKey + '-add')).focus();
        },
      }, h('span', { 'aria-hidden': 'true', text: '✕' })))));
    });
  }

  const SIGNATORY_COLUMNS = [
    { key: 'position', label: 'Посада', list: 'doc-signatory-positions' },
    { key: 'name', label: 'Ім\'я та прізвище' },
  ];
  const QUALITY_COLUMNS = [
    { key: 'element', label: 'Елемент якості', list: 'doc-quality-elements' },
    { key: 'measure', label: 'Показник', list: 'doc-quality-measures' },
    { key: 'level', label: 'Допустимий рівень', list: 'doc-quality-levels' },
  ];

  // Suggestions offered in the fields; the planner may type anything.
  const SUGGESTIONS = {
    'doc-approval-positions': ['Міський голова', 'Селищний голова', 'Сільський голова',
      'Начальник управління містобудування та архітектури'],
    'doc-signatory-positions': ['Головний архітектор проєкту', 'Головний інженер проєкту', 'Директор',
      'Інженер-геодезист', 'Фахівець з геоінформаційних систем'],
    'doc-vertical-systems': ['Балтійська система висот 1977 р. (EPSG:5705)'],
    'doc-quality-elements': ['Повнота: надлишок', 'Повнота: пропуски',
      'Логічна узгодженість: відповідність схемі даних', 'Логічна узгодженість: допустимі значення',
      'Логічна узгодженість: формат', 'Логічна узгодженість: топологія',
      'Точність положення: абсолютна', 'Точність положення: відносна',
      'Тематична точність: правильність класифікації', 'Тематична точність: правильність якісних атрибутів',
      'Тематична точність: точність кількісних атрибутів',
      'Часова якість: актуальність', 'Придатність до використання'],
    'doc-quality-measures': ['Кількість пропущених об\'єктів', 'Кількість зайвих об\'єктів',
      'Частка об\'єктів з помилками, %', 'Кількість значень поза переліком',
      'Кількість порушень топології', 'Середня квадратична похибка положення, м'],
    'doc-quality-levels': ['0', 'Не більше 1 %', 'Не більше 5 %', 'Не більше 0,5 м', 'Не більше 1 м'],
    'doc-encodings': ['UTF-8'],
    'doc-media': ['Електронна копія на оптичному диску', 'Завантаження з геопорталу', 'Знімний носій', 'Електронна пошта'],
    'doc-md-standards': ['ДСТУ ISO 19115-1:2019', 'ISO 19115-3:2016 (XML)'],
  };

  function datalists() {
    return Object.entries(SUGGESTIONS).map(([id, values]) =>
      h('datalist', { id }, values.map(value => h('option', { value }))));
  }

  function build() {
    const panel = byId('panel-document');
    const frequencies = [['', '— не вказано —']].concat(Object.entries(K.WORDS.maintenance_frequency));
    const formatChoices = Object.entries(FORMATS).map(([key, name]) => h('label', { class: 'doc-choice' },
      h('input', { type: 'checkbox', 'data-format': key, 'data-fkey': 'document:formats.' + key }), ' ' + name));
    panel.append(
      h('div', { class: 'card doc-switch' },
        h('label', { class: 'doc-switch-label' },
          h('input', { type: 'checkbox', id: 'doc-on', 'aria-describedby': 'doc-on-hint' }),
          h('span', { text: 'Оформлення для подання' })),
        h('p', { class: 'card-hint', id: 'doc-on-hint', text: 'Номери сторінок, заголовки таблиць на кожній сторінці ' +
          'і все, що заповнено нижче: титульна сторінка, версія і дати, розділи з 4-го. Вимкнено — документ ' +
          'формується, як завжди. Запис метаданих бере заповнені поля в будь-якому разі.' })),
      h('div', { class: 'doc-grid' },
        section('Титульна сторінка', 'Кожен рядок з\'являється, лише коли його заповнено.',
          h('h3', { class: 'doc-subtitle', text: 'ЗАТВЕРДЖУЮ' }),
          grid3(field('approval_position', 'Посада', { list: 'doc-approval-positions' }),
            field('approval_name', 'Ім\'я та прізвище'),
            field('approval_date', 'Дата затвердження', { kind: 'date' })),
          h('h3', { class: 'doc-subtitle', text: 'Підписи розробника' }),
          rowList('signatories', SIGNATORY_COLUMNS, 'Додати підпис', 'підпис'),
          grid3(field('project_code', 'Шифр проєкту', { hint: 'Наприклад: ГП-2026/14.' }),
            field('place', 'Місце', { hint: 'Унизу сторінки: «Житомир — 2026».' }),
            field('year', 'Рік', { inputmode: 'numeric' }))),
        section('Версія і дати', null,
          grid(field('version', 'Версія специфікації', { placeholder: '1.0' }),
            field('date', 'Дата специфікації', { kind: 'date', hint: 'Якщо порожньо — дата формування.' }),
            field('extent_from', 'Часовий екстент: з', { kind: 'date', hint: 'Якщо обидві дати порожні — дата формування.' }),
            field('extent_to', 'Часовий екстент: по', { kind: 'date' }))),
        section('Системи координат і висот', null,
          grid(field('horizontal', 'Система координат', { list: 'crs-list',
            hint: 'Якщо порожньо, а систему висот указано, — система координат проєкту.' }),
          field('vertical', 'Система висот', { list: 'doc-vertical-systems' }))),
        section('Якість даних', 'Елементи якості за ДСТУ ISO 19157: що оцінюється, яким показником і який рівень допустимий.',
          rowList('quality', QUALITY_COLUMNS, 'Додати елемент якості', 'елемент якості'),
          h('div', { class: 'doc-evidence' },
            h('p', { id: 'doc-check-shown', class: 'doc-check-shown', hidden: true }),
            h('div', { class: 'doc-evidence-actions' },
              h('button', { type: 'button', class: 'btn btn-small', id: 'doc-check-add', 'aria-describedby': 'doc-check-hint',
                onclick: addEvidence }, 'Додати результат останньої перевірки'),
              h('button', { type: 'button', class: 'btn btn-small btn-quiet', id: 'doc-check-remove', hidden: true,
                onclick: removeEvidence }, 'Прибрати'),
              h('span', { class: 'field-hint', id: 'doc-check-hint' })))),
        section('Збирання даних', 'Звідки і як отримано дані.',
          grid(field('lineage', 'Опис', { kind: 'textarea', wide: true }),
            field('sources', 'Джерела', { kind: 'textarea', wide: true, hint: 'Кожне джерело з нового рядка.' }))),
        section('Супровід даних', null,
          grid(field('frequency', 'Періодичність оновлення', { kind: 'select', choices: frequencies }),
            field('responsible', 'Відповідальний за супровід'))),
        section('Постачання даних', null,
          h('fieldset', { class: 'doc-formats' }, h('legend', { text: 'Формати' }), formatChoices),
          grid(field('other_formats', 'Інші формати', { hint: 'Через кому.' }),
            field('encoding', 'Кодування', { list: 'doc-encodings' }),
            field('medium', 'Носій чи спосіб передачі', { list: 'doc-media', wide: true }))),
        section('Метадані', 'Розділ документа і запис метаданих ISO 19115 (кнопка «Метадані ISO 19115 (XML)»).',
          grid(field('md_standard', 'Стандарт метаданих', { list: 'doc-md-standards' }),
            field('md_published', 'Де оприлюднено', { hint: 'Геопортал чи реєстр, де розміщено запис.' }),
            field('abstract', 'Анотація', { kind: 'textarea', wide: true, hint: 'Лише для запису метаданих.' }),
            field('keywords', 'Ключові слова', { wide: true,
              hint: 'Через кому: генеральний план, функціональне зонування. Лише для запису метаданих.' })))),
      ...datalists());

    byId('doc-on').addEventListener('change', event => {
      doc().on = event.target.checked;
      app.changed();
      refreshMode();
    });
    for (const input of panel.querySelectorAll('[data-doc]')) {
      input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => {
        doc()[input.getAttribute('data-doc')] = input.value;
        app.changed();
      });
    }
    for (const box of panel.querySelectorAll('[data-format]')) {
      box.addEventListener('change', () => {
        const key = box.getAttribute('data-format');
        const chosen = new Set(doc().formats);
        if (box.checked) chosen.add(key);
        else chosen.delete(key);
        doc().formats = Object.keys(FORMATS).filter(k => chosen.has(k));
        app.changed();
      });
    }
  }

  function refreshMode() {
    const on = doc().on;
    byId('doc-on').checked = on;
    byId('document-mode').hidden = !on;
  }

  // ---- evidence from the last check ---------------------------------------

  // The last check, as the draft keeps it.
  function lastCheck() {
    return K.documentSettings.checkEvidence(app.draft().check);
  }

  function evidenceText(e) {
    const parts = e.conforms ? ['відповідає каталогу'] : [K.words.count(e.findings, 'finding')];
    if (e.unmatched_types) parts.push(K.words.count(e.unmatched_types, 'type') + ' без шару');
    if (e.unmatched_layers) parts.push(K.words.count(e.unmatched_layers, 'layer') + ' без типу');
    return 'Перевірка набору за каталогом від ' + shownDate(e.date) + ': ' + parts.join(', ') + '.';
  }

  function refreshEvidence() {
    const kept = doc().check;
    const shown = byId('doc-check-shown');
    shown.hidden = !kept;
    shown.textContent = kept ? evidenceText(kept) : '';
    byId('doc-check-remove').hidden = !kept;
    const available = !byId('tab-check').hidden;
    const last = available ? lastCheck() : null;
    const add = byId('doc-check-add');
    add.disabled = !last;
    add.textContent = kept ? 'Замінити результатом останньої перевірки' : 'Додати результат останньої перевірки';
    byId('doc-check-hint').textContent = !available ? 'Перевірка набору недоступна в цій збірці програми.'
      : !last ? 'Перевірки ще не було: запустіть її на вкладці «Перевірка».'
      : kept && JSON.stringify(kept) === JSON.stringify(last) ? 'Додано результат останньої перевірки.' : '';
  }

  function addEvidence() {
    const last = lastCheck();
    if (!last) return;
    doc().check = last;
    app.changed();
    refreshEvidence();
  }

  function removeEvidence() {
    doc().check = null;
    app.changed();
    refreshEvidence();
    byId('doc-check-add').focus();
  }

  // ---- showing the draft ----------------------------------------------------

  // Fills the panel from the draft: after a restore, a new project, an undo.
  function render() {
    const d = doc();
    const panel = byId('panel-document');
    for (const input of panel.querySelectorAll('[data-doc]')) input.value = d[input.getAttribute('data-doc')];
    for (const box of panel.querySelectorAll('[data-format]')) box.checked = d.formats.includes(box.getAttribute('data-format'));
    renderRows('signatories', SIGNATORY_COLUMNS, 'підпис');
    renderRows('quality', QUALITY_COLUMNS, 'елемент якості');
    refreshPlaceholders();
    refreshMode();
    refreshEvidence();
  }

  // The horizontal system an empty field stands for follows the project form.
  function refreshPlaceholders() {
    const crs = app.draft().meta.crs.trim();
    byId('doc-horizontal').placeholder = crs || K.model.FALLBACK.crs;
  }

  function init(api) {
    app = api;
    build();
    app.onChange(refreshPlaceholders);
    if (K.check && K.check.onReport) K.check.onReport(refreshEvidence);
    // The check tab is offered or withdrawn once the app says what it can do.
    new MutationObserver(refreshEvidence).observe(byId('tab-check'), { attributes: true, attributeFilter: ['hidden'] });
  }

  K.documentTab = { init, render };
})(window.Kartavel);
