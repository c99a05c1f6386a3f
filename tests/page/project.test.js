// Project files through the stand-in PageAPI: what "Зберегти" writes, what
// opening brings back, files that are not projects, a draft per project and
// the warning before a document of another project is replaced.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const { withPage, openPage, generate, settle } = require('./harness');

const SCHEMA = path.resolve(__dirname, '..', '..', 'docs', 'project.schema.json');

// The schema's verdict on a text: '' when valid, else the validator's message.
function schemaErrors(text) {
  const check = 'import json, sys, jsonschema\n' +
    'schema = json.load(open(sys.argv[1], encoding="utf-8"))\n' +
    'jsonschema.Draft202012Validator.check_schema(schema)\n' +
    'errors = [e.message for e in jsonschema.Draft202012Validator(schema).iter_errors(json.loads(sys.stdin.read()))]\n' +
    'print("; ".join(errors), end="")\n';
  return execFileSync('python3', ['-c', check, SCHEMA], { input: text, encoding: 'utf-8' });
}

const LAYERS = [
  { code: 'зони', filename: 'зони.geojson', size_kb: 2.0, feat_count: 6, geom_type: 'Polygon', crs: 'EPSG:5562', attrs: ['zone'], error: null },
  { code: 'gone', filename: 'gone.geojson', error: 'не вдалося відкрити файл' },
];

// A project typed as a planner does: metadata, two types, layers.
async function fillProject(page) {
  await page.fill('#meta-city', 'Ірпінь');
  await page.fill('#meta-customer', 'Ірпінська міська рада; "відділ" архітектури');
  await page.evaluate(text => { window.__stub.import_geojson = text; }, JSON.stringify(LAYERS));
  await page.click('#tab-layers');
  await page.click('#import-layers');
  await page.click('#tab-catalogue');
  for (const [at, name] of ['Будівлі', 'Дороги'].entries()) {
    await page.click('#add-type');
    const card = page.locator('.type-card').nth(at);
    await card.getByLabel('Код', { exact: true }).fill('T' + at);
    await card.getByLabel('Назва типу', { exact: true }).fill(name);
    await card.getByRole('button', { name: '+ Додати атрибут' }).click();
    await card.getByLabel('Атрибут, рядок 1', { exact: true }).fill('поверхи\nрядок');
    await card.getByLabel('Кратність, рядок 1', { exact: true }).fill('0..1');
  }
  // Laid out for submission.
  await page.click('#tab-document');
  await page.check('#doc-on');
  await page.fill('#doc-version', '1.2');
  await page.click('#doc-signatories-add');
  await page.keyboard.type('Головний архітектор проєкту');
}

// Waits for the bridge call or project switch under way to end.
const idle = page => page.waitForFunction(() => !document.getElementById('generate').disabled);
const calls = (page, name) => page.evaluate(n => window.__calls.filter(c => c.name === n).map(c => c.args), name);
const answerNext = (page, ...answers) => page.evaluate(list => { window.__projectAnswers.push(...list); }, answers);
const ok = (filePath, text) => JSON.stringify(text === undefined ? { path: filePath } : { path: filePath, text });

async function payloadOfGenerate(page) {
  await generate(page, 'ok');
  const sent = await calls(page, 'generate');
  return JSON.parse(sent[sent.length - 1][0]);
}

async function projectShown(page) {
  return {
    name: await page.textContent('#project-name'),
    dirty: await page.isVisible('#project-dirty'),
    city: await page.inputValue('#meta-city'),
    types: await page.textContent('#count-types'),
    layers: await page.textContent('#count-layers'),
  };
}

test('a saved project validates, carries the payload generate receives, and opens the same in a fresh profile', async () => {
  let saved;
  await withPage(async ({ page }) => {
    await fillProject(page);
    assert.equal(await page.isVisible('#project-dirty'), true);
    await answerNext(page, ok('/projects/Ірпінь.kartavel'));
    await page.click('#save-project');
    await page.waitForFunction(() => document.getElementById('project-dirty').hidden);
    const [[text, filePath, suggested]] = await calls(page, 'save_project');
    assert.equal(filePath, '', 'a project never saved has no path to give');
    assert.equal(suggested, 'Ірпінь');
    assert.equal(schemaErrors(text), '');
    saved = JSON.parse(text);
    assert.deepEqual(saved.payload, await payloadOfGenerate(page));
    assert.deepEqual(saved.layers, LAYERS.map(l => saved.layers.find(s => s.filename === l.filename)));
    assert.equal(saved.layers.length, 2);
    assert.equal(await page.textContent('#project-name'), 'Ірпінь');

    // Saved again: to the same path, which the native side may write only if chosen this run.
    await page.click('#tab-meta');
    await page.fill('#meta-bbox', '30.1, 50.4, 30.3, 50.6');
    await answerNext(page, ok('/projects/Ірпінь.kartavel'));
    await page.keyboard.press('Control+s');
    await page.waitForFunction(() => document.getElementById('project-dirty').hidden);
    assert.equal((await calls(page, 'save_project'))[1][1], '/projects/Ірпінь.kartavel');
    saved = JSON.parse((await calls(page, 'save_project'))[1][0]);
  });

  // Keys the page does not know survive opening and saving again.
  const file = JSON.stringify({ ...saved, 'x-bureau': { archive: 'A-17' } });
  await withPage(async ({ page }) => {
    await answerNext(page, ok('/elsewhere/Ірпінь.kartavel', file));
    await page.keyboard.press('Control+o');
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Ірпінь');
    assert.deepEqual(await projectShown(page), { name: 'Ірпінь', dirty: false, city: 'Ірпінь', types: '2', layers: '2' });
    assert.deepEqual(saved.payload.submission, { version: '1.2', signatories: [{ position: 'Головний архітектор проєкту' }] });
    assert.deepEqual(await payloadOfGenerate(page), saved.payload);
    assert.equal(await page.textContent('#document-mode:visible'), 'для подання');

    await answerNext(page, ok('/elsewhere/Копія.kartavel'));
    await page.keyboard.press('Control+Shift+S');
    await page.waitForFunction(() => document.getElementById('project-name').textContent === 'Копія');
    const [text, filePath] = (await calls(page, 'save_project'))[0];
    assert.equal(filePath, '', '"save as" always asks');
    assert.equal(schemaErrors(text), '');
    assert.deepEqual(JSON.parse(text)['x-bureau'], { archive: 'A-17' });
    assert.deepEqual(JSON.parse(text).payload, saved.payload);
  });
});

test('a file that is not a project is refused with a message and the open project stays as it was', async () => {
  const good = { format: 'kartavel-project', version: 1, saved: '2026-12-15T10:00:00+02:00', payload: {}, layers: [] };
  const cases = [
    ['not JSON', '{"format": "kartavel-project",', 'не є JSON'],
    ['another format', JSON.stringify({ ...good, format: 'qgis' }), 'позначки формату'],
    ['a list', '[]', 'позначки формату'],
    ['a newer version', JSON.stringify({ ...good, version: 3 }), 'новішою версією'],
    ['no version', JSON.stringify({ ...good, version: undefined }), 'версія'],
    ['meta null', JSON.stringify({ ...good, payload: { meta: null } }), 'meta'],
    ['city a number', JSON.stringify({ ...good, payload: { meta: { city: 5 } } }), 'city'],
    ['types not a list', JSON.stringify({ ...good, payload: { types: {} } }), 'types'],
    ['geometry null', JSON.stringify({ ...good, payload: { types: [{ geometry_type: null }] } }), 'геометрія'],
    ['an attribute not an object', JSON.stringify({ ...good, payload: { types: [{ attributes: [{}, 'x'] }] } }), 'атрибут №2'],
    ['no layers', JSON.stringify({ ...good, layers: undefined }), 'шарів'],
    ['counts not a list', JSON.stringify({ ...good, version: 2, inspections: {} }), 'inspections'],
    ['a count without records', JSON.stringify({ ...good, version: 2, inspections: [{ path: '/a.gpkg', stamp: null }] }), 'підрахунок №1'],
    ['links not a list', JSON.stringify({ ...good, version: 2, links: 'x' }), 'links'],
    ['the last check a list', JSON.stringify({ ...good, version: 2, last_check: [] }), 'last_check'],
    ['the native side failed', null, 'Немає доступу'],
  ];
  await withPage(async ({ page }) => {
    await fillProject(page);
    const before = await projectShown(page);
    for (const [name, text, words] of cases) {
      await answerNext(page, text === null ? JSON.stringify({ error: 'Немає доступу до файлу' }) : ok('/x/' + name, text));
      await page.click('#open-project');
      await page.waitForSelector('.result-error');
      const shown = await page.textContent('#result');
      assert.ok(shown.includes(words), name + ': ' + shown);
      assert.deepEqual(await projectShown(page), before, name);
      await page.click('#result .icon-btn');
    }
    // The schema refuses each of them too.
    for (const [name, text] of cases.slice(1, -1)) assert.notEqual(schemaErrors(text), '', name);
  });
});

// Exact records as the app gives them, every key in place.
const STAMP = { size_bytes: 40960, modified_ms: 1765800000000 };
function record(fields) {
  return {
    path: '/data/план.gpkg', filename: 'план.gpkg', layer: 'зони', alias: 'Функціональні зони', driver: 'GPKG',
    feature_count: 310, geometry_type: 'MultiPolygon', gm_type: 'GM_MultiSurface', crs_name: 'UCS-2000', epsg: 5562,
    extent: [1, 2, 3, 4], extent_wgs84: [30, 50, 31, 51], encoding: 'UTF-8', stamp: STAMP,
    fields: [{ name: 'вид', alias: 'Вид зони', type: 'CharacterString', ogr_type: 'String', width: 20, precision: 0,
      nullable: false, nulls: 0, max_length: 12,
      domain: { name: 'види', description: 'Види зон', kind: 'coded', values: [{ code: 'Ж', label: 'житлова' }] } }],
    note: null, error: null, ...fields,
  };
}
const ZONES = record({ note: 'Домен «види» поля «вид» прочитано не повністю, лише перші 100000 значень.' });
const ROADS = record({ layer: 'дороги', alias: null, geometry_type: 'LineString', gm_type: 'GM_Curve', fields: [] });
const STOPS = record({ path: '/data/зупинки.geojson', filename: 'зупинки.geojson', layer: 'зупинки', alias: null, driver: 'GeoJSON',
  stamp: { size_bytes: 900, modified_ms: 1765800001000 }, fields: [] });
const BOUNDS = record({ path: '/data/межі.geojson', filename: 'межі.geojson', layer: 'межі', alias: null, driver: 'GeoJSON',
  stamp: { size_bytes: 300, modified_ms: 1765800002000 }, fields: [] });
const REPORT = {
  types_checked: 1, conforms: false, by_kind: { geometry: 1, cardinality: 1 },
  unmatched_types: ['мережа'], unmatched_layers: [{ path: '/data/зупинки.geojson', layer: 'зупинки' }],
  findings: [
    { type: 'зони', path: '/data/план.gpkg', layer: 'зони', kind: 'geometry', attribute: null, message: 'Геометрія інша.', count: null, feature_ids: [] },
    { type: 'зони', path: '/data/план.gpkg', layer: 'зони', kind: 'cardinality', attribute: 'вид', message: 'Порожній.', count: 2, feature_ids: [4, 5] },
  ],
};

const exactRows = page => page.locator('#inspect-body tr');
const today = () => {
  const d = new Date();
  return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0');
};

test('a project keeps the exact counts, hand links and last check; opening it reads no layer and marks changed files', async () => {
  let text;
  await withPage(async ({ page }) => {
    await page.evaluate(t => { window.__stub.inspect_layers = t; }, JSON.stringify([ZONES, ROADS, STOPS, BOUNDS]));
    await page.click('#tab-layers');
    await page.click('#inspect-layers');
    await page.waitForFunction(() => document.querySelectorAll('#inspect-body tr').length === 4);
    await page.click('#inspect-to-types');
    await page.evaluate(t => { window.__stub.check_layers = t; }, JSON.stringify(REPORT));
    await page.click('#tab-check');
    await page.click('#check-run');
    await page.waitForSelector('#check-unmatched select');
    await page.selectOption('#check-unmatched select', 'дороги');
    await answerNext(page, ok('/data/План.kartavel'));
    await page.click('#save-project');
    await page.waitForFunction(() => document.getElementById('project-dirty').hidden);
    text = (await calls(page, 'save_project'))[0][0];
  });
  assert.equal(schemaErrors(text), '');
  const saved = JSON.parse(text);
  assert.equal(saved.version, 2);
  assert.deepEqual(saved.inspections, [
    { path: '/data/план.gpkg', stamp: STAMP, records: [ZONES, ROADS] },
    { path: '/data/зупинки.geojson', stamp: STOPS.stamp, records: [STOPS] },
    { path: '/data/межі.geojson', stamp: BOUNDS.stamp, records: [BOUNDS] },
  ]);
  assert.deepEqual(saved.links, [{ path: '/data/зупинки.geojson', layer: 'зупинки', code: 'дороги' }]);
  assert.deepEqual(saved.last_check, { date: today(), conforms: false, types_checked: 1, findings: 2,
    by_kind: { geometry: 1, cardinality: 1 }, unmatched_types: 1, unmatched_layers: 1, unreadable_layers: 0 });

  // Another machine: a fresh profile, the files as the app found them.
  const files = [{ path: '/data/план.gpkg', state: 'changed' }, { path: '/data/зупинки.geojson', state: 'same' },
    { path: '/data/межі.geojson', state: 'missing' }];
  await withPage(async ({ page, reload }) => {
    await answerNext(page, JSON.stringify({ path: '/data/План.kartavel', text, files }));
    await page.click('#open-project');
    await page.waitForFunction(() => document.getElementById('project-name').textContent === 'План');
    assert.equal(await page.textContent('#count-layers'), '4');
    await page.click('#tab-layers');
    assert.deepEqual(await exactRows(page).locator('.file-state').allTextContents(), ['змінено', 'змінено', 'файлу немає']);
    assert.equal(await exactRows(page).nth(0).locator('.layer-note').textContent(), ZONES.note);
    assert.match(await page.textContent('#inspect-stale'), /змінено: 1 файл \(план\.gpkg\)\.Підрахувати знову.*Немає на місці: 1 файл \(межі\.geojson\)/);
    await page.click('#tab-check');
    assert.equal(await page.textContent('#check-date'), 'Остання перевірка: ' + today().split('-').reverse().join('.'));
    assert.match(await page.textContent('#check-summary'),
      /Не відповідає каталогу: 2 зауваження, 1 тип без шару, 1 шар без типу\..*геометрія: 1; кратність: 1/);
    assert.equal(await page.inputValue('#check-links select'), 'дороги');
    assert.equal(await page.isDisabled('#check-save'), true, 'no report to save, only its summary');

    // Nothing was read until the planner asks; the marks outlive a restart.
    assert.deepEqual((await page.evaluate(() => window.__calls)).map(c => c.name), ['output_folder', 'open_project']);
    await settle(page);
    await reload();
    await page.click('#tab-layers');
    assert.equal(await exactRows(page).locator('.file-state').count(), 3);

    // One click counts the changed file again: a layer gone from it goes from the table.
    const zones = { ...ZONES, feature_count: 320, stamp: { size_bytes: 41000, modified_ms: 1765900000000 } };
    await page.evaluate(t => { window.__stub.inspect_paths = t; }, JSON.stringify([zones]));
    await page.click('#inspect-again');
    await page.waitForFunction(() => document.querySelectorAll('#inspect-body tr').length === 3);
    assert.deepEqual(await calls(page, 'inspect_paths'), [[JSON.stringify(['/data/план.gpkg'])]]);
    assert.deepEqual(await exactRows(page).locator('.file-state').allTextContents(), ['файлу немає']);
    assert.equal(await page.isVisible('#inspect-again'), false);
    assert.equal(await exactRows(page).nth(0).locator('td').nth(1).textContent(), '320');

    // The hand link goes with the next check.
    await page.evaluate(() => { window.__stub.check_layers = '{"error": "стоп"}'; });
    await page.click('#tab-check');
    await page.click('#check-run');
    await page.waitForFunction(() => document.getElementById('check-note').textContent === 'стоп');
    const [, layers] = (await calls(page, 'check_layers'))[0];
    assert.deepEqual(JSON.parse(layers).find(l => l.layer === 'зупинки'), { path: '/data/зупинки.geojson', layer: 'зупинки', type: 'дороги' });
  });
});

test('a version 1 file (payload and layers only) opens, from a Windows path too, and is saved as version 2', async () => {
  const v1 = JSON.stringify({ format: 'kartavel-project', version: 1, saved: '2025-03-01T09:00:00+02:00',
    payload: { meta: { city: 'Ірпінь' }, types: [{ code: 'T0', attributes: [{ memberName: 'поверхи', type: 'Integer' }] }] },
    layers: LAYERS });
  await withPage(async ({ page }) => {
    await answerNext(page, ok('C:\\Users\\Оксана\\Проєкти\\Ірпінь 2025.kartavel', v1));
    await page.click('#open-project');
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Ірпінь');
    assert.deepEqual(await projectShown(page), { name: 'Ірпінь 2025', dirty: false, city: 'Ірпінь', types: '1', layers: '2' });
    await answerNext(page, ok('C:\\Users\\Оксана\\Проєкти\\Ірпінь 2025.kartavel'));
    await page.keyboard.press('Control+s');
    await idle(page);
    const [[text, filePath, suggested]] = await calls(page, 'save_project');
    assert.equal(suggested, 'Ірпінь 2025');
    assert.equal(filePath, 'C:\\Users\\Оксана\\Проєкти\\Ірпінь 2025.kartavel');
    assert.equal(schemaErrors(text), '');
    const saved = JSON.parse(text);
    assert.deepEqual({ version: saved.version, inspections: saved.inspections, links: saved.links, last_check: saved.last_check },
      { version: 2, inspections: [], links: [], last_check: undefined });
    assert.deepEqual(saved.payload, JSON.parse(v1).payload);
  });
});

test('each project keeps its own draft across switching and restarts, and reopening one asks about its unsaved work', async () => {
  await withPage(async ({ page, reload }) => {
    const file = (city, types) => JSON.stringify({ format: 'kartavel-project', version: 1, saved: '2026-12-15T10:00:00+02:00',
      payload: { meta: { city }, types }, layers: [] });
    await answerNext(page, ok('/p/A.kartavel', file('Буча', [{ code: 'A' }])));
    await page.click('#open-project');
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Буча');
    await page.fill('#meta-customer', 'незбережене в А');
    await settle(page);

    // Switch to B; A's unsaved customer is kept aside, B is clean.
    await answerNext(page, ok('/p/B.kartavel', file('Ірпінь', [])));
    await page.click('#open-project');
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Ірпінь');
    assert.equal(await page.isVisible('#project-dirty'), false);
    await settle(page);
    await reload();
    assert.deepEqual(await projectShown(page), { name: 'B', dirty: false, city: 'Ірпінь', types: '0', layers: '0' });

    // A from the recent list: the page asks, and continuing brings the unsaved work back.
    await page.click('#recent-projects');
    await page.waitForSelector('#recent-dialog[open]');
    assert.deepEqual(await page.locator('#recent-list .recent-name').allTextContents(), ['B', 'A']);
    await answerNext(page, ok('/p/A.kartavel', file('Буча', [{ code: 'A' }])));
    await page.click('.recent-open[data-key="file:/p/A.kartavel"]');
    await page.click('#confirm-ok');
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Буча');
    assert.deepEqual((await calls(page, 'open_project_at')).at(-1), ['/p/A.kartavel']);
    assert.equal(await page.inputValue('#meta-customer'), 'незбережене в А');
    assert.equal(await page.isVisible('#project-dirty'), true);

    // "Відкрити файл як є" takes the file and drops the kept work.
    await answerNext(page, ok('/p/A.kartavel', file('Буча', [{ code: 'A' }])));
    await page.click('#open-project');
    await page.click('#confirm-extra');
    await page.waitForFunction(() => document.getElementById('meta-customer').value === '');
    assert.equal(await page.isVisible('#project-dirty'), false);
  });
});

test('"new project" starts empty or from another project\'s catalogue, and the old one stays reachable', async () => {
  await withPage(async ({ page }) => {
    await fillProject(page);
    const source = JSON.stringify({ format: 'kartavel-project', version: 1, saved: '2026-12-15T10:00:00+02:00',
      payload: { meta: { city: 'Буча', developer: 'ТОВ «Х»' }, types: [{ code: 'B', designation: 'Будівлі', attributes: [{ memberName: 'floors', cardinality: 1 }] }] },
      layers: LAYERS });
    await answerNext(page, ok('/p/Буча.kartavel', source));
    await page.click('#new-project');
    await page.click('#confirm-extra');
    await page.waitForFunction(() => document.getElementById('count-types').textContent === '1');
    assert.deepEqual(await projectShown(page), { name: 'Новий проєкт', dirty: true, city: '', types: '1', layers: '0' });
    assert.deepEqual(await payloadOfGenerate(page),
      { types: [{ code: 'B', designation: 'Будівлі', attributes: [{ memberName: 'floors', cardinality: '1' }] }] });

    await page.click('#new-project');
    await page.click('#confirm-ok');
    await idle(page);
    assert.deepEqual(await projectShown(page), { name: 'Новий проєкт', dirty: false, city: '', types: '0', layers: '0' });

    // The typed project was never saved: it waits in the recent list.
    await page.click('#recent-projects');
    await page.waitForSelector('#recent-dialog[open]');
    await page.locator('#recent-list button', { hasText: 'Ірпінь' }).click();
    await page.waitForFunction(() => document.getElementById('meta-city').value === 'Ірпінь');
    assert.equal(await page.textContent('#count-types'), '2');
  });
});

test('generate warns before replacing a document written from another project, and cancelling sends nothing', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Ірпінь');
    await page.evaluate(() => { window.__stub.generate = 'ok:/app/output/Специфікація_Ірпінь.docx'; });
    await generate(page, 'ok');
    await generate(page, 'ok');  // the same project: no question
    await page.click('#new-project');
    await page.click('#confirm-ok');
    await idle(page);
    await page.fill('#meta-city', 'Ірпінь');
    await page.click('#generate');
    await page.waitForSelector('#confirm-dialog[open]');
    assert.match(await page.textContent('#confirm-text'), /Специфікація_Ірпінь\.docx.*Новий проєкт «Ірпінь»/);
    await page.click('#confirm-cancel');
    assert.equal((await calls(page, 'generate')).length, 2);
    await page.click('#generate');
    await page.click('#confirm-ok');
    await page.waitForSelector('.result-ok');
    assert.equal((await calls(page, 'generate')).length, 3);
  });
});

// The page's refusals and generate's are one rule: the page refuses a
// payload exactly when specgen answers "error:".
test('the page refuses exactly the payloads generate refuses', { skip: !process.env.KARTAVEL_SPECGEN && 'KARTAVEL_SPECGEN not set' }, async () => {
  const payloads = [
    {}, { meta: {} }, { meta: null }, { meta: [] }, { meta: { city: '' } }, { meta: { city: 3 } }, { meta: { city: null } },
    { meta: { developer: 5, title: null } }, { types: [] }, { types: {} }, { types: null }, { types: [1] }, { types: [[]] },
    { types: [{}] }, { types: [{ geometry_type: 'GM_Point' }] }, { types: [{ geometry_type: 1 }] },
    { types: [{ attributes: [] }] }, { types: [{ attributes: null }] }, { types: [{ attributes: [{}, null] }] },
    { types: [{ attributes: [{ cardinality: 1 }] }] }, [], 'x', null,
  ];
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-specgen-'));
  try {
    const session = await openPage();
    try {
      for (const payload of payloads) {
        const run = spawnSync(process.env.KARTAVEL_SPECGEN, [base], { input: JSON.stringify(payload), encoding: 'utf-8' });
        const refusedByGenerate = run.stdout.startsWith('error:');
        assert.ok(refusedByGenerate || run.stdout.startsWith('ok:'), run.stdout + run.stderr);
        const fault = await session.page.evaluate(p => window.Kartavel.project.payloadFault(p), payload);
        assert.equal(fault !== null, refusedByGenerate, JSON.stringify(payload) + ': page says ' + fault);
      }
    } finally {
      await session.close();
    }
  } finally {
    fs.rmSync(base, { recursive: true, force: true });
  }
});
