// The "Перевірка" tab: checks the inspected layers against the catalogue the
// planner wrote (check_layers in the app), shows a summary and the findings
// grouped by type, and lets a layer be linked to a type by hand.
'use strict';
window.Kartavel = window.Kartavel || {};

(function (K) {
  const { h, clear, byId } = K.dom;

  const KIND_NAMES = {
    geometry: 'геометрія',
    missing_attribute: 'немає атрибута',
    extra_field: 'зайве поле',
    value_type: 'тип значення',
    cardinality: 'кратність',
    text_length: 'довжина тексту',
    crs: 'система координат',
  };

  let app = null;
  let report = null;

  function note(text) {
    byId('check-note').textContent = text;
  }

  // The layers to check: every readable inspected layer, with its link.
  function layersArgument() {
    const links = app.draft().links;
    return app.draft().inspected.filter(r => r.error === null).map(r => {
      const link = links.find(l => l.path === r.path && l.layer === (r.layer || ''));
      return link ? { path: r.path, layer: r.layer || '', type: link.code } : { path: r.path, layer: r.layer || '' };
    });
  }

  function summary(r) {
    const box = byId('check-summary');
    clear(box);
    const findings = r.findings.length;
    box.append(h('p', { class: r.conforms ? 'check-ok' : 'check-bad',
      text: r.conforms ? 'Відповідає каталогу.' : 'Знайдено зауважень: ' + findings + '.' }));
    box.append(h('p', null, 'Перевірено типів: ' + r.types_checked + '.'));
    const kinds = Object.entries(r.by_kind || {}).filter(([, n]) => n > 0);
    if (kinds.length) box.append(h('p', null, kinds.map(([kind, n]) => (KIND_NAMES[kind] || kind) + ': ' + n).join('; ') + '.'));
    if (r.unmatched_types.length) box.append(h('p', null, 'Типи без шару: ' + r.unmatched_types.join(', ') + '.'));
  }

  function unmatchedLayers(r) {
    const box = byId('check-unmatched');
    clear(box);
    if (!r.unmatched_layers.length) return;
    const codes = app.draft().types.map(t => t.code.trim()).filter(Boolean);
    box.append(h('h3', { text: 'Шари без типу в каталозі' }));
    const list = h('ul', { class: 'check-list' });
    for (const layer of r.unmatched_layers) {
      const select = h('select', { 'aria-label': 'Тип для шару ' + layer.layer },
        h('option', { value: '', text: '— зв\'язати з типом —' }), codes.map(code => h('option', { value: code, text: code })));
      const linked = app.draft().links.find(l => l.path === layer.path && l.layer === layer.layer);
      select.value = linked && codes.includes(linked.code) ? linked.code : '';
      select.addEventListener('change', () => link(layer, select.value));
      list.append(h('li', null, h('span', { class: 'mono', text: layer.layer || layer.path }), ' ', select));
    }
    box.append(list);
  }

  function link(layer, code) {
    const links = app.draft().links;
    const at = links.findIndex(l => l.path === layer.path && l.layer === layer.layer);
    if (at >= 0) links.splice(at, 1);
    if (code) links.push({ path: layer.path, layer: layer.layer, code });
    app.changed();
    note(code ? 'Шар «' + layer.layer + '» зв\'язано з типом «' + code + '». Перевірте ще раз.' : '');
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
        h('span', { class: 'check-kind', text: KIND_NAMES[f.kind] || f.kind }), ' ', f.message,
        f.feature_ids.length ? h('span', { class: 'muted small', text: ' Об\'єкти: ' + f.feature_ids.join(', ') +
          (f.count > f.feature_ids.length ? ' …' : '') }) : null))));
    }
  }

  // The report as DOCX and CSV beside the specification, in the output folder.
  async function save() {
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
      h('button', { type: 'button', class: 'btn btn-small', onclick: () => app.call('open_file', outcome.path) }, 'Відкрити'));
  }

  function render() {
    byId('check-save').disabled = report === null;
    byId('check-empty').hidden = report !== null;
    byId('check-result').hidden = report === null;
    if (report) {
      summary(report);
      unmatchedLayers(report);
      findings(report);
    }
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
      note('Спершу перевірте шари на вкладці «Шари» кнопкою «Перевірити шари точно…».');
      return;
    }
    byId('check-progress-text').textContent = 'Перевірка…';
    byId('check-progress').hidden = false;
    byId('check-cancel').disabled = false;
    try {
      const answer = JSON.parse(await app.call('check_layers', JSON.stringify(K.model.buildPayload(app.draft())),
        JSON.stringify(layers)));
      if (answer && typeof answer.error === 'string') note(answer.error);
      else if (answer && Array.isArray(answer.findings)) report = answer;
      else note('Програма повернула неочікувану відповідь на перевірку.');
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
    render();
  }

  // A build without the check shows neither its tab nor its panel.
  function offer(available) {
    byId('tab-check').hidden = !available;
    if (!available) byId('panel-check').hidden = true;
  }

  K.check = { init, offer, render };
})(window.Kartavel);
