// The "Перевірка набору" tab: checks the counted layers against the catalogue
// the planner wrote (check_layers in the app), shows a summary and the
// findings grouped by type, and lets a layer be linked to a type by hand.
// The last check stays with the draft (draft.check: its summary, and the
// whole report while the page has it), so a restart or a project file
// brings back what it found.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, clear, byId } = K.dom;

  // Feature ids a finding shows; the saved CSV lists every one.
  const SHOWN_IDS = 10;

  function kindName(kind) {
    return K.words.label('check_kind', kind) || kind;
  }

  let app = null;
  const reportListeners = [];  // told after each check that gave a report
  // Every failing id of the report this session made, by finding: a check
  // can fail a million features, and the draft is written on every change,
  // so it keeps only the first ten of each (the saved CSV wants them all).
  // A report is known by the key it was given when it came (the draft's
  // copy is rebuilt on every undo or restore).
  let allIds = { key: null, byFinding: new Map() };

  function note(text) {
    byId('check-note').textContent = text;
  }

  const isObject = value => value !== null && typeof value === 'object' && !Array.isArray(value);
  const whole = value => (Number.isInteger(value) && value >= 0 ? value : 0);

  // Today as YYYY-MM-DD in local time.
  function today() {
    const now = new Date();
    const pad = n => String(n).padStart(2, '0');
    return now.getFullYear() + '-' + pad(now.getMonth() + 1) + '-' + pad(now.getDate());
  }

  // The summary a project file keeps of a check: {date, conforms,
  // types_checked, findings, by_kind, unmatched_types, unmatched_layers,
  // unreadable_layers}, every count a whole number.
  const SUMMARY_KEYS = ['date', 'conforms', 'types_checked', 'findings', 'by_kind', 'unmatched_types', 'unmatched_layers',
    'unreadable_layers'];

  function summaryOf(r, date) {
    const byKind = {};
    for (const [kind, n] of Object.entries(isObject(r.by_kind) ? r.by_kind : {})) byKind[kind] = whole(n);
    return {
      date, conforms: r.conforms === true, types_checked: whole(r.types_checked), findings: r.findings.length,
      by_kind: byKind, unmatched_types: r.unmatched_types.length, unmatched_layers: r.unmatched_layers.length,
      unreadable_layers: (r.unreadable_layers || []).length,
    };
  }

  // A report as the page shows it: the lists it walks are lists.
  function reportOf(raw) {
    if (!isObject(raw) || !Array.isArray(raw.findings)) return null;
    const list = value => (Array.isArray(value) ? value : []);
    return {
      ...raw,
      findings: raw.findings.filter(isObject).map(f => ({ ...f, feature_ids: list(f.feature_ids) })),
      unmatched_types: list(raw.unmatched_types), unmatched_layers: list(raw.unmatched_layers).filter(isObject),
    };
  }

  // The draft's check from whatever storage or a project file gave back:
  // null, or the summary with report (the whole report, or null when only
  // the summary was kept).
  function restore(raw) {
    if (!isObject(raw)) return null;
    const date = typeof raw.date === 'string' && /^\d{4}-\d{2}-\d{2}$/.test(raw.date) ? raw.date : '';
    const report = reportOf(raw.report);
    if (report) return { ...summaryOf(report, date), report };
    const byKind = {};
    for (const [kind, n] of Object.entries(isObject(raw.by_kind) ? raw.by_kind : {})) byKind[kind] = whole(n);
    return {
      date, conforms: raw.conforms === true, types_checked: whole(raw.types_checked), findings: whole(raw.findings),
      by_kind: byKind, unmatched_types: whole(raw.unmatched_types), unmatched_layers: whole(raw.unmatched_layers),
      unreadable_layers: whole(raw.unreadable_layers), report: null,
    };
  }

  // What a project file keeps of the draft's check; null when none ran.
  function summary(check) {
    if (!check) return null;
    const out = {};
    for (const key of SUMMARY_KEYS) out[key] = check[key];
    return out;
  }

  function shownDate(iso) {
    return iso ? iso.slice(8, 10) + '.' + iso.slice(5, 7) + '.' + iso.slice(0, 4) : '';
  }

  // The layers to check: every readable inspected layer, with its link.
  function layersArgument() {
    const links = app.draft().links;
    return app.draft().inspected.filter(r => r.error === null).map(r => {
      const link = links.find(l => l.path === r.path && l.layer === (r.layer || ''));
      return link ? { path: r.path, layer: r.layer || '', type: link.code } : { path: r.path, layer: r.layer || '' };
    });
  }

  // Unmatched types by name and code (a report from before the names has codes alone).
  function unmatchedTypes(r) {
    if (Array.isArray(r.unmatched_type_entries)) {
      return r.unmatched_type_entries.map(t => (t.typeName && t.code && t.typeName !== t.code
        ? t.typeName + ' (' + t.code + ')' : t.typeName || t.code));
    }
    return r.unmatched_types;
  }

  // "Відповідає каталогу." only when nothing at all stands against it. Counts
  // come from the report, or from the summary a project file kept.
  function verdict(check) {
    const r = check.report;
    const counts = r
      ? { findings: r.findings.length, types: r.unmatched_types.length, layers: r.unmatched_layers.length,
        unreadable: (r.unreadable_layers || []).length }
      : { findings: check.findings, types: check.unmatched_types, layers: check.unmatched_layers,
        unreadable: check.unreadable_layers };
    const parts = [];
    if (counts.findings) parts.push(K.words.count(counts.findings, 'finding'));
    if (counts.types) parts.push(K.words.count(counts.types, 'type') + ' без шару');
    if (counts.layers) parts.push(K.words.count(counts.layers, 'layer') + ' без типу');
    if (counts.unreadable) parts.push(K.words.count(counts.unreadable, 'layer') + ' не прочитано');
    if (check.conforms && !parts.length) return 'Відповідає каталогу.';
    return 'Не відповідає каталогу' + (parts.length ? ': ' + parts.join(', ') : '') + '.';
  }

  function showSummary(check) {
    const box = byId('check-summary');
    clear(box);
    if (check.date) box.append(h('p', { class: 'check-date', id: 'check-date', text: 'Остання перевірка: ' + shownDate(check.date) }));
    const text = verdict(check);
    box.append(h('p', { class: text === 'Відповідає каталогу.' ? 'check-ok' : 'check-bad', text }));
    box.append(h('p', null, 'Перевірено типів: ' + check.types_checked + '.'));
    const kinds = Object.entries(check.by_kind).filter(([, n]) => n > 0);
    if (kinds.length) box.append(h('p', null, kinds.map(([kind, n]) => kindName(kind) + ': ' + n).join('; ') + '.'));
    const r = check.report;
    if (!r) {
      box.append(h('p', { class: 'muted small', text: 'Подробиці зауважень покаже нова перевірка.' }));
      return;
    }
    if (r.unmatched_types.length) box.append(h('p', null, 'Типи без шару: ' + unmatchedTypes(r).join(', ') + '.'));
    const unreadable = r.unreadable_layers || [];
    if (unreadable.length) {
      box.append(h('h3', { text: 'Шари, не прочитані до кінця' }));
      box.append(h('ul', { class: 'check-list' }, unreadable.map(l => h('li', null,
        h('span', { class: 'mono', text: l.layer || l.path }), ' ', l.error))));
    }
  }

  function unmatchedLayers(r) {
    const box = byId('check-unmatched');
    clear(box);
    if (!r.unmatched_layers.length) return;
    const codes = app.draft().types.map(t => t.code.trim()).filter(Boolean);
    box.append(h('h3', { text: 'Шари без типу в каталозі' }));
    const list = h('ul', { class: 'check-list' });
    for (const layer of r.unmatched_layers) {
      list.append(h('li', null, h('span', { class: 'mono', title: layer.path, text: layer.layer || layer.path }), ' ',
        linkSelect(layer, codes, '', '— зв\'язати з типом —')));
    }
    box.append(list);
  }

  function linkSelect(layer, codes, current, none) {
    const select = h('select', { 'aria-label': 'Тип для шару ' + (layer.layer || layer.path) },
      h('option', { value: '', text: none }),
      codes.map(code => h('option', { value: code, text: code, selected: code === current })));
    if (current && !codes.includes(current)) select.append(h('option', { value: current, text: current + ' (немає в каталозі)' }));
    select.value = current;
    select.addEventListener('change', () => link(layer, select.value));
    return select;
  }

  // The links made by hand, kept with the project: each can be changed or undone.
  function showLinks() {
    const box = byId('check-links');
    clear(box);
    const links = app.draft().links;
    box.hidden = links.length === 0;
    if (!links.length) return;
    const codes = app.draft().types.map(t => t.code.trim()).filter(Boolean);
    box.append(h('h3', { text: 'Шари, зв\'язані з типами вручну' }));
    box.append(h('ul', { class: 'check-list' }, links.map(l => h('li', null,
      h('span', { class: 'mono', title: l.path, text: l.layer || l.path }), ' → ',
      linkSelect(l, codes, l.code, '— без зв\'язку —')))));
  }

  function link(layer, code) {
    const links = app.draft().links;
    const at = links.findIndex(l => l.path === layer.path && l.layer === layer.layer);
    if (at >= 0) links.splice(at, 1);
    if (code) links.push({ path: layer.path, layer: layer.layer, code });
    app.changed();
    showLinks();
    const name = layer.layer || layer.path;
    note(code ? 'Шар «' + name + '» зв\'язано з типом «' + code + '». Перевірте ще раз.'
      : 'Зв\'язок шару «' + name + '» з типом знято. Перевірте ще раз.');
  }

  function findings(r) {
    const box = byId('check-findings');
    clear(box);
    const byType = new Map();
    for (const f of r.findings) {
      if (!byType.has(f.type)) byType.set(f.type, []);
      byType.get(f.type).push(f);
    }
    for (const [type, list] of byType) {
      box.append(h('h3', { text: 'Тип «' + type + '» — ' + K.words.count(list.length, 'finding') }));
      box.append(h('ul', { class: 'check-list' }, list.map(f => h('li', null,
        h('span', { class: 'check-kind', text: kindName(f.kind) }), ' ', f.message, idsNote(f)))));
    }
  }

  // "Об'єкти: 1, 2, 3 … (усього 364 об'єкти)": the first ids and, when there are more, the count.
  function idsNote(f) {
    const ids = (f.feature_ids || []).slice(0, SHOWN_IDS);
    if (!ids.length) return null;
    const more = typeof f.count === 'number' && f.count > ids.length;
    return h('span', { class: 'muted small', text: ' Об\'єкти: ' + ids.join(', ') +
      (more ? ' … (усього ' + K.words.count(f.count, 'feature') + ')' : '') });
  }

  // The report as DOCX and CSV beside the specification, in the output folder.
  async function save() {
    const check = app.draft().check;
    if (!check || !check.report) return;
    const own = allIds.key !== null && allIds.key === check.report.ids_key;
    const report = own
      ? { ...check.report, findings: check.report.findings.map((f, i) =>
        (allIds.byFinding.has(i) ? { ...f, all_feature_ids: allIds.byFinding.get(i) } : f)) }
      : check.report;
    // A report kept from before a restart has the first ids of each finding only.
    const partial = !own && check.report.findings.some(f => typeof f.count === 'number' && f.count > f.feature_ids.length);
    let outcome;
    try {
      outcome = K.model.parseGenerate(await app.call('save_check_report',
        JSON.stringify(K.model.buildPayload(app.draft())), JSON.stringify(report)));
    } catch (error) {
      outcome = { ok: false, message: app.errorText(error) };
    }
    const box = byId('check-note');
    clear(box);
    if (!outcome.ok) {
      box.textContent = 'Звіт не збережено: ' + outcome.message;
      return;
    }
    box.append('Звіт збережено: ', h('span', { class: 'mono', id: 'check-saved-path', text: outcome.path }), ' (і CSV поруч) ',
      h('button', { type: 'button', class: 'btn btn-small', onclick: () => app.call('open_file', outcome.path) }, 'Відкрити'),
      partial ? h('span', { class: 'muted small', id: 'check-saved-partial',
        text: ' У CSV — перші 10 об\'єктів кожного зауваження: повний список дасть нова перевірка.' }) : null);
  }

  function render() {
    const check = app.draft().check;
    const report = check ? check.report : null;
    byId('check-save').disabled = report === null;
    byId('check-empty').hidden = check !== null;
    byId('check-result').hidden = check === null;
    if (check) {
      showSummary(check);
      unmatchedLayers(report || { unmatched_layers: [] });
      findings(report || { findings: [] });
    }
    showLinks();
  }

  function showProgress(detail) {
    if (!detail || typeof detail !== 'object') return;
    const bar = byId('check-progress-bar');
    bar.max = Math.max(detail.files_total || 0, 1);
    bar.value = detail.files_done || 0;
    byId('check-progress-text').textContent = 'Файлів: ' + (detail.files_done || 0) + ' з ' + (detail.files_total || 0) +
      '; прочитано об\'єктів: ' + Number(detail.features || 0).toLocaleString('uk-UA');
  }

  async function run() {
    note('');
    const layers = layersArgument();
    if (!layers.length) {
      note('Спершу підрахуйте шари на вкладці «Шари» кнопкою «Точний підрахунок шарів…».');
      return;
    }
    byId('check-progress-text').textContent = 'Перевірка…';
    byId('check-progress').hidden = false;
    byId('check-cancel').disabled = false;
    try {
      const answer = JSON.parse(await app.call('check_layers', JSON.stringify(K.model.buildPayload(app.draft())),
        JSON.stringify(layers)));
      const report = answer && typeof answer.error !== 'string' ? reportOf(answer) : null;
      if (answer && typeof answer.error === 'string') note(answer.error);
      else if (report) {
        const byFinding = new Map();
        report.findings.forEach((f, i) => {
          if (Array.isArray(f.all_feature_ids)) byFinding.set(i, f.all_feature_ids);
          delete f.all_feature_ids;
        });
        report.ids_key = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
        allIds = { key: report.ids_key, byFinding };
        app.draft().check = { ...summaryOf(report, today()), report };
        app.changed();
        for (const listener of reportListeners) listener();
      } else note('Програма повернула неочікувану відповідь на перевірку.');
    } catch (error) {
      note('Перевірку не виконано: ' + app.errorText(error));
    } finally {
      byId('check-progress').hidden = true;
    }
    render();
  }

  function init(appApi) {
    app = appApi;
    byId('check-run').addEventListener('click', () => app.exclusive(run));
    byId('check-save').addEventListener('click', () => app.exclusive(save));
    byId('check-cancel').addEventListener('click', async () => {
      byId('check-cancel').disabled = true;
      try {
        await app.call('cancel_inspection');
      } catch (error) {
        note('Не вдалося скасувати: ' + app.errorText(error));
      }
    });
    window.addEventListener('pageapi-check-progress', event => showProgress(event.detail));
  }

  // A build without the check shows neither its tab nor its panel.
  function offer(available) {
    byId('tab-check').hidden = !available;
    if (!available) byId('panel-check').hidden = true;
  }

  K.check = { init, offer, render, restore, summary, onReport: listener => reportListeners.push(listener) };
})(window.Kartavel);
