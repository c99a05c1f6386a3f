// Exact inspection in the layers tab: figures shown, an inspected layer
// becomes a typed feature type, the project's extent and coordinate system
// proposed from the layers, and progress with a working cancel.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

function layer(fields) {
  return {
    path: '/data/zones.gpkg', filename: 'zones.gpkg', layer: 'зони', driver: 'GPKG', feature_count: 1800,
    geometry_type: 'MultiPolygon', gm_type: 'GM_MultiSurface', crs_name: 'UCS-2000 / Gauss-Kruger zone 6', epsg: 5564,
    extent: [6e6, 5.5e6, 6.1e6, 5.6e6], extent_wgs84: [30.2394, 50.2131, 30.61, 50.5], encoding: 'UTF-8', error: null,
    ...fields,
  };
}

const ZONES = layer({
  fields: [
    { name: 'назва', type: 'CharacterString', ogr_type: 'String', nulls: 0, max_length: 40 },
    { name: 'поверхи', type: 'Integer', ogr_type: 'Integer', nulls: 12, max_length: null },
    { name: 'дата', type: 'Date', ogr_type: 'Date', nulls: 0, max_length: null },
  ],
});
const ROADS = layer({
  path: '/data/roads.shp', filename: 'roads.shp', layer: 'roads', driver: 'ESRI Shapefile', geometry_type: 'LineString',
  gm_type: 'GM_Curve', extent_wgs84: [30.3, 50.1, 30.825449, 50.59094], fields: [],
});
const BROKEN = {
  path: '/data/pipe', filename: 'pipe', layer: null, driver: null, feature_count: null, geometry_type: null, gm_type: null,
  crs_name: null, epsg: null, extent: null, extent_wgs84: null, encoding: null, fields: null,
  error: 'Це не звичайний файл (тека, канал чи пристрій), його не прочитано.',
};

async function inspect(page, records) {
  await page.evaluate(text => { window.__stub.inspect_layers = text; }, JSON.stringify(records));
  await page.click('#tab-layers');
  await page.click('#inspect-layers');
  await page.waitForFunction(() => document.getElementById('inspect-progress').hidden);
}

test('inspected layers show exact figures and become typed feature types', async () => {
  await withPage(async ({ page }) => {
    await inspect(page, [ZONES, BROKEN]);
    const rows = page.locator('#inspect-body tr');
    assert.equal(await rows.count(), 2);
    const cells = await rows.nth(0).locator('td').allTextContents();
    assert.match(cells[0], /zones\.gpkg.*шар «зони»/);
    assert.equal(cells[1], '1\u00a0800');
    assert.equal(cells[2], 'MultiPolygon→ GM_MultiSurface');
    assert.equal(cells[3], 'UCS-2000 / Gauss-Kruger zone 6EPSG:5564');
    assert.match(cells[5], /поверхи — Integer, порожніх: 12/);
    assert.match(await rows.nth(1).textContent(), /Не прочитано: Це не звичайний файл/);

    await rows.nth(0).getByRole('button').click();
    assert.equal(await rows.nth(0).getByRole('button').textContent(), 'У каталозі');
    await generate(page, 'ok');
    const sent = await page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]).types);
    assert.deepEqual(sent, [{
      code: 'зони', typeName: 'зони', geometry_type: 'GM_MultiSurface',
      attributes: [
        { memberName: 'назва', type: 'CharacterString', cardinality: '1' },
        { memberName: 'поверхи', type: 'Integer', cardinality: '0..1' },
        { memberName: 'дата', type: 'Date', cardinality: '1' },
      ],
    }]);
  });
});

// One record → feature type mapping serves "→ У каталог", "Усі підраховані
// шари → у каталог" (observed: every feature was read) and a template
// database (schema only). Each row: record changes, observed, the type as
// generate would be sent it.
const FIELD = { name: 'f', alias: null, type: 'CharacterString', ogr_type: 'String', width: 0, precision: 0, nullable: true,
  domain: null, nulls: 0, max_length: null };
const KINDS = { name: 'Kinds', description: '', kind: 'coded', values: [{ code: 1, label: 'Житлова' }, { code: '02', label: 'Громадська' }] };
const MAPPING = [
  ['a GeoJSON field never empty is mandatory once every feature was read', { feature_count: 5,
    fields: [{ ...FIELD, name: 'назва', nulls: 0 }, { ...FIELD, name: 'поверхи', type: 'Integer', nulls: 2 }] }, true,
  { attributes: [{ memberName: 'назва', type: 'CharacterString', cardinality: '1' },
    { memberName: 'поверхи', type: 'Integer', cardinality: '0..1' }] }],
  ['nothing read: declared nullability alone', { feature_count: 5, fields: [{ ...FIELD, name: 'назва', nulls: 0 }] }, false,
    { attributes: [{ memberName: 'назва', type: 'CharacterString', cardinality: '0..1' }] }],
  ['an empty layer shows nothing, so its fields stay as declared', { feature_count: 0,
    fields: [{ ...FIELD, name: 'a' }, { ...FIELD, name: 'b', nullable: false }] }, true,
  { attributes: [{ memberName: 'a', type: 'CharacterString', cardinality: '0..1' }, { memberName: 'b', type: 'CharacterString', cardinality: '1' }] }],
  ['declared not nullable is mandatory whatever was seen', { feature_count: 5,
    fields: [{ ...FIELD, name: 'a', nullable: false, nulls: 3 }] }, true,
  { attributes: [{ memberName: 'a', type: 'CharacterString', cardinality: '1' }] }],
  ['aliases, a text\'s width as its length, a coded domain as listed values', {
    alias: ' Функціональні зони ', fields: [
      { ...FIELD, name: 'NAME', alias: 'Назва', width: 120, nulls: 4 },
      { ...FIELD, name: 'KIND', alias: 'KIND', width: 2, domain: KINDS, nulls: 4 },
      { ...FIELD, name: 'FLOORS', type: 'Integer', width: 10, nulls: 4,
        domain: { name: 'F', kind: 'range', min: 0, max: 40, min_inclusive: true, max_inclusive: true } }] }, true,
  { designation: 'Функціональні зони', typeName: 'Функціональні зони', attributes: [
    { memberName: 'NAME', type: 'CharacterString', length: '120', cardinality: '0..1', designation: 'Назва' },
    { memberName: 'KIND', type: 'CharacterString', length: '2', cardinality: '0..1',
      values: [{ code: '1', label: 'Житлова', definition: '' }, { code: '02', label: 'Громадська', definition: '' }] },
    { memberName: 'FLOORS', type: 'Integer', cardinality: '0..1' }] }],
  ['an alias that repeats the name adds nothing', { alias: 'зони', fields: [{ ...FIELD, name: 'a', alias: 'a' }] }, false,
    { attributes: [{ memberName: 'a', type: 'CharacterString', cardinality: '0..1' }] }],
  ['a table without geometry has none', { geometry_type: 'None', gm_type: '\u2014', fields: [] }, true,
    { geometry_type: undefined }],
  ['no layer name: the file\'s name without its extension', { layer: null, filename: 'зупинки.geojson', fields: [] }, false,
    { code: 'зупинки', typeName: 'зупинки' }],
];

test('one mapping from a record to a feature type: declared facts first, then what reading every feature saw', async () => {
  await withPage(async ({ page }) => {
    const got = await page.evaluate(cases => cases.map(([raw, observed]) => {
      const K = window.Kartavel;
      return K.model.buildPayload({ meta: {}, types: [K.inspect.typeFrom(K.inspect.record(raw), { observed })] }).types[0];
    }), MAPPING.map(([, changes, observed]) => [layer({ feature_count: 3, ...changes }), observed]));
    MAPPING.forEach(([name, , , expected], i) => {
      const want = { code: 'зони', typeName: 'зони', geometry_type: 'GM_MultiSurface', ...expected };
      for (const key of Object.keys(want)) if (want[key] === undefined) delete want[key];
      assert.deepEqual(got[i], want, name);
    });
  });
});

test('the exact table shows what the format declares: a layer\'s alias and note, a table without geometry, each field\'s domain', async () => {
  const zones = layer({ path: '/data/план.gdb', filename: 'план.gdb', layer: 'ZONES', alias: 'Функціональні зони', driver: 'OpenFileGDB',
    note: 'Поле «USE» посилається на домен «PlotUse», якого в базі немає.',
    fields: [
      { ...FIELD, name: 'KIND', domain: { ...KINDS, values: Array.from({ length: 12 }, (_, i) => ({ code: i, label: 'вид ' + i })) } },
      { ...FIELD, name: 'AREA', type: 'Real', domain: { name: 'Area', description: 'Площа, га', kind: 'range', min: 0, max: 1500.5,
        min_inclusive: false, max_inclusive: true } },
      { ...FIELD, name: 'FLOORS', type: 'Integer', domain: { name: 'Floors', kind: 'range', min: 1, max: null } },
      { ...FIELD, name: 'CODE', domain: { name: 'Code', kind: 'glob', glob: 'UA-*' } }] });
  const table = layer({ path: '/data/план.gdb', filename: 'план.gdb', layer: 'CLS_KIND', geometry_type: 'None', gm_type: '\u2014',
    crs_name: null, epsg: null, extent_wgs84: null, fields: [] });
  const empty = { ...ROADS, geometry_type: 'None', gm_type: null, feature_count: 0, extent_wgs84: null };
  await withPage(async ({ page }) => {
    await inspect(page, [zones, table, empty]);
    const rows = page.locator('#inspect-body tr');
    const cells = n => rows.nth(n).locator('td').allTextContents();
    const [file, , , , , fields] = await cells(0);
    assert.match(file, /шар «ZONES» — Функціональні зони/);
    assert.match(fields, /KIND — CharacterString, порожніх: 0, перелік: 12 значень/);
    assert.match(fields, /AREA — Real, порожніх: 0, діапазон: понад 0 до 1\u00a0500,5/);
    assert.match(fields, /FLOORS — Integer, порожніх: 0, діапазон: від 1(?!\d)/);
    assert.match(fields, /CODE — CharacterString, порожніх: 0, шаблон: UA-\*/);
    assert.match(fields, /Поле «USE» посилається на домен «PlotUse», якого в базі немає\.$/);
    assert.equal(await rows.nth(0).locator('li').nth(1).getAttribute('title'), 'Домен «Area»: Площа, га');
    const [, , geometry, crs] = await cells(1);
    assert.deepEqual([geometry, crs], ['таблиця без геометрії', '—']);
    assert.equal((await cells(2))[2], 'геометрії немає');
    assert.doesNotMatch(await page.textContent('#inspect-body'), /None/);
  });
});

test('extent and coordinate system are proposed from the layers before they replace the planner\'s', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-bbox', 'мій екстент');
    await inspect(page, [ZONES, ROADS, BROKEN]);

    // Declined: nothing changes.
    await page.click('#inspect-fill');
    await page.waitForSelector('#confirm-dialog[open]');
    const offer = await page.textContent('#confirm-text');
    assert.match(offer, /Екстент: 30\.2394, 50\.1000, 30\.8254, 50\.5909 \(WGS 84\) \(замість «мій екстент»\)/);
    assert.match(offer, /Система координат: УСК-2000 \/ Гаусса–Крюгера, зона 6 \(EPSG:5564\)/);
    await page.click('#confirm-cancel');
    assert.equal(await page.inputValue('#meta-bbox'), 'мій екстент');

    await page.click('#inspect-fill');
    await page.click('#confirm-ok');
    assert.equal(await page.inputValue('#meta-bbox'), '30.2394, 50.1000, 30.8254, 50.5909 (WGS 84)');
    assert.equal(await page.inputValue('#meta-crs'), 'УСК-2000 / Гаусса–Крюгера, зона 6 (EPSG:5564)');

    // Layers in different systems: the extent only.
    await inspect(page, [{ ...ROADS, epsg: 9821, extent_wgs84: [30, 50, 31, 51] }]);
    await page.click('#inspect-fill');
    assert.match(await page.textContent('#confirm-text'), /Системи координат шарів різні/);
    await page.click('#confirm-ok');
    assert.equal(await page.inputValue('#meta-bbox'), '30.0000, 50.0000, 31.0000, 51.0000 (WGS 84)');
    assert.equal(await page.inputValue('#meta-crs'), 'УСК-2000 / Гаусса–Крюгера, зона 6 (EPSG:5564)');
  });
});

test('progress shows while layers are read and cancel reaches the app', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(text => { window.__stub.inspect_layers = text; window.__stub.hold = true; }, JSON.stringify([ZONES]));
    await page.click('#tab-layers');
    await page.click('#inspect-layers');
    await page.evaluate(() => window.__notify('inspect-progress',
      { files_done: 1, files_total: 3, features: 5000, current: [{ filename: 'будівлі.shp', features: 4000 }] }));
    assert.equal(await page.isVisible('#inspect-progress'), true);
    assert.match(await page.textContent('#inspect-progress-text'), /Файлів: 1 з 3; прочитано об'єктів: 5\u00a0000\. Зараз: будівлі\.shp \(4\u00a0000\)/);
    assert.equal(await page.isDisabled('#generate'), true);
    await page.click('#inspect-cancel');
    assert.deepEqual(await page.evaluate(() => window.__calls.map(c => c.name).filter(n => /inspect/.test(n))),
      ['inspect_layers', 'cancel_inspection']);
    await page.evaluate(() => { window.__stub.hold = false; window.__release(); });
    await page.waitForFunction(() => document.getElementById('inspect-progress').hidden);
    assert.equal(await page.locator('#inspect-body tr').count(), 1);
  });
});

test('a chosen folder is inspected like picked files, and the button waits while a job runs', async () => {
  await withPage(async ({ page }) => {
    const gdb = { ...ZONES, path: '/data/план.gdb', filename: 'план.gdb', driver: 'OpenFileGDB' };
    await page.evaluate(text => { window.__stub.inspect_folder = text; window.__stub.hold = true; }, JSON.stringify([gdb]));
    await page.click('#tab-layers');
    await page.click('#inspect-folder');
    assert.equal(await page.textContent('#inspect-progress-text'), 'Вибір теки…');
    assert.equal(await page.isDisabled('#inspect-layers'), true);
    assert.equal(await page.isDisabled('#inspect-folder'), true);
    await page.evaluate(() => { window.__stub.hold = false; window.__release(); });
    await page.waitForFunction(() => document.getElementById('inspect-progress').hidden);
    assert.deepEqual(await page.evaluate(() => window.__calls.map(c => c.name).filter(n => /inspect/.test(n))), ['inspect_folder']);
    assert.match(await page.locator('#inspect-body tr').first().textContent(), /план\.gdb.*шар «зони»/);
    assert.equal(await page.isDisabled('#inspect-folder'), false);
  });
});

test('a build that says it cannot inspect or check shows neither; one that does not say shows both', async () => {
  const withCapabilities = answer => context => context.addInitScript(text => {
    window.PageAPI = Object.freeze({ ...window.PageAPI, capabilities: () => Promise.resolve(text) });
  }, answer);
  await withPage(async ({ page }) => {
    await page.click('#tab-layers');
    assert.equal(await page.isVisible('#import-layers'), true);
    assert.equal(await page.isVisible('#inspect-layers'), false);
    assert.equal(await page.isVisible('#inspect-title'), false);
    assert.equal(await page.isVisible('#tab-check'), false);
    // The tab keys pass over the missing tab.
    await page.focus('#tab-catalogue');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-document');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-meta');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-document');
    assert.equal(await page.isVisible('#panel-document'), true);
  }, { prepare: withCapabilities('{"inspect":false,"check":false}') });
  for (const prepare of [undefined, withCapabilities('{"inspect":true,"check":true}')]) {
    await withPage(async ({ page }) => {
      await page.click('#tab-layers');
      assert.equal(await page.isVisible('#inspect-layers'), true);
      assert.equal(await page.isVisible('#tab-check'), true);
    }, { prepare });
  }
});

test('"Очистити" asks before the counts go, since no undo brings them back', async () => {
  await withPage(async ({ page }) => {
    await inspect(page, [ZONES, ROADS]);
    await page.click('#inspect-clear');
    assert.equal(await page.textContent('#confirm-text'),
      'З таблиці й з проєкту буде прибрано: 2 шари. Скасувати це не можна: щоб повернути цифри, шари доведеться підрахувати знову.');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#inspect-body tr').count(), 2);
    await page.click('#inspect-clear');
    await page.click('#confirm-ok');
    assert.equal(await page.isVisible('#inspect-table'), false);
    assert.equal(await page.textContent('#count-layers'), '0');
  });
});

test('"all counted layers → catalogue" adds a type for each layer the catalogue lacks, as one undo step', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await page.locator('[data-fkey$=":code"]').first().fill('roads');
    const stops = layer({ path: '/data/stops.geojson', filename: 'stops.geojson', layer: 'зупинки', fields: [] });
    const zonesElsewhere = { ...ZONES, path: '/old/zones.gpkg' };
    await inspect(page, [ZONES, ROADS, BROKEN, stops, zonesElsewhere]);
    await page.click('#inspect-to-types');
    assert.equal(await page.textContent('#inspect-note'), 'Додано в каталог: 2 типи. Уже в каталозі: 2 шари.');
    assert.equal(await page.textContent('#count-types'), '3');
    assert.equal(await page.isDisabled('#inspect-to-types'), true);
    await generate(page, 'ok');
    const codes = () => page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]).types.map(t => t.code));
    assert.deepEqual(await codes(), ['roads', 'зони', 'зупинки']);

    await page.click('#undo');
    assert.equal(await page.textContent('#count-types'), '1');
    await page.click('#redo');
    assert.equal(await page.textContent('#count-types'), '3');
  });
});
