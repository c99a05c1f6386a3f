// Importing layers: the summary table, error records, layer → type, and
// hostile names that must stay text.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

const RECORDS = [
  { code: 'будівлі', filename: 'будівлі.geojson', size_kb: 12.5, feat_count: 40, geom_type: 'MultiPolygon',
    crs: 'EPSG:9821', attrs: ['id', 'назва', 'поверхи'], error: null },
  { code: 'зламаний', filename: 'зламаний.geojson', error: 'Немає доступу до файлу' },
  { code: 'опори', filename: 'опори.json', size_kb: 0.2, feat_count: 0, geom_type: 'Unknown', crs: '', attrs: [], error: null },
  { code: 'дороги', filename: 'дороги.geojson', size_kb: 3.0, feat_count: 8, geom_type: 'LineString',
    crs: '', attrs: ['клас'], error: null },
];

async function importAnswer(page, answer) {
  await page.evaluate(text => { window.__stub.import_geojson = text; }, answer);
  await page.click('#tab-layers');
  await page.click('#import-layers');
}

async function sentTypes(page) {
  await generate(page, 'ok');
  const calls = await page.evaluate(() => window.__calls.filter(c => c.name === 'generate'));
  return JSON.parse(calls[calls.length - 1].args[0]).types;
}

test('import shows a row per file, errors as errors, and layers become types', async () => {
  await withPage(async ({ page }) => {
    await importAnswer(page, JSON.stringify(RECORDS));
    await page.waitForSelector('#layers-body tr');
    const rows = page.locator('#layers-body tr');
    assert.equal(await rows.count(), 4);
    const first = await rows.nth(0).locator('td').allTextContents();
    assert.deepEqual(first.slice(0, 6), ['будівлі.geojson', '12,5', '≈ 40', 'MultiPolygon→ GM_MultiSurface', 'EPSG:9821', '≈ id, назва, поверхи']);
    const broken = rows.nth(1);
    assert.equal(await broken.getAttribute('class'), 'row-error');
    assert.match(await broken.textContent(), /Помилка читання: Немає доступу до файлу/);
    assert.equal(await page.textContent('#count-layers'), '4');

    // One layer by its own button, then "all layers" adds the other readable ones once.
    await rows.nth(0).getByRole('button').click();
    assert.equal(await rows.nth(0).getByRole('button').isDisabled(), true);
    await page.click('#layers-to-types');
    assert.match(await page.textContent('#layers-note'), /Додано в каталог: 2 типи/);
    assert.equal(await page.isDisabled('#layers-to-types'), true);

    assert.deepEqual(await sentTypes(page), [
      { code: 'будівлі', geometry_type: 'GM_MultiSurface', attributes: [{ memberName: 'id' }, { memberName: 'назва' }, { memberName: 'поверхи' }] },
      { code: 'опори' },
      { code: 'дороги', geometry_type: 'GM_Curve', attributes: [{ memberName: 'клас' }] },
    ]);
  });
});

test('import shows progress while it runs; a failed or cancelled one leaves the table as it was', async () => {
  await withPage(async ({ page }) => {
    await importAnswer(page, JSON.stringify(RECORDS.slice(0, 1)));
    await page.waitForSelector('#layers-body tr');
    // While the dialog is open: progress shows, and no other bridge call can start.
    await page.evaluate(() => { window.__stub.import_geojson = '[]'; window.__stub.hold = true; });
    await page.click('#import-layers');
    assert.equal(await page.isVisible('#import-progress'), true);
    assert.equal(await page.isDisabled('#generate'), true);
    await page.evaluate(() => { window.__stub.hold = false; window.__release(); });
    await page.waitForFunction(() => document.getElementById('layers-note').textContent.includes('не вибрано'));
    assert.equal(await page.isVisible('#import-progress'), false);

    const failure = [{ code: '__error__', filename: 'error', error: 'Діалог вибору файлів не відкрився\nTraceback: shell/dialog.cpp:42' }];
    await page.evaluate(text => { window.__stub.import_geojson = text; }, JSON.stringify(failure));
    await page.click('#import-layers');
    await page.waitForSelector('#import-error:not([hidden])');
    assert.match(await page.textContent('#import-error'), /Не вдалося імпортувати шари\. Діалог вибору файлів не відкрився/);
    assert.equal(await page.textContent('#import-error pre'), 'Traceback: shell/dialog.cpp:42');
    assert.equal(await page.locator('#layers-body tr').count(), 1);
  });
});

test('markup in file names, property names and messages shows as text and runs nothing', async () => {
  await withPage(async ({ page }) => {
    const hostile = [
      { code: HOSTILE, filename: HOSTILE + '.geojson', size_kb: 1.0, feat_count: 2, geom_type: 'Point',
        crs: '<script>window.__pwned=2</script>', attrs: [HOSTILE, '<b>жирний</b>'], error: null },
      { code: 'x', filename: '<svg onload="window.__pwned=3">.json', error: HOSTILE },
    ];
    await importAnswer(page, JSON.stringify(hostile));
    await page.waitForSelector('#layers-body tr');
    await page.click('#layers-to-types');
    await page.click('#tab-catalogue');
    await generate(page, 'ok');
    await page.evaluate(() => { window.__stub.generate = 'error:' + '<img src=x onerror="window.__pwned=4">'; });
    await generate(page, 'error');

    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('img, svg, script:not([src]), b').count(), 0);
    await page.click('#tab-layers');
    assert.equal(await page.textContent('#layers-body tr:first-child .file-name'), HOSTILE + '.geojson');
    assert.match(await page.textContent('#layers-body tr:nth-child(2)'), /<svg onload/);
    await page.click('#tab-catalogue');
    assert.equal(await page.textContent('.type-title'), HOSTILE);
    assert.equal(await page.locator('.attrs input').first().inputValue(), HOSTILE);
    assert.equal(await page.textContent('#result-message'), '<img src=x onerror="window.__pwned=4">');
  });
});

test('more files chosen than one import reads: the note says how many were left out, whenever the notice comes', async () => {
  const thirty = Array.from({ length: 30 }, (_, i) => ({ code: 'шар' + i, filename: 'шар' + i + '.geojson', size_kb: 1.0,
    feat_count: 1, geom_type: 'Point', crs: '', attrs: [], error: null }));
  const limit = () => window.dispatchEvent(new CustomEvent('pageapi-import-limit', { detail: { chosen: 38, imported: 30 } }));
  await withPage(async ({ page }) => {
    for (const when of ['before the answer', 'after the answer']) {
      await page.evaluate(text => { window.__stub.import_geojson = text; window.__stub.hold = true; }, JSON.stringify(thirty));
      await page.click('#tab-layers');
      await page.click('#import-layers');
      await page.waitForFunction(() => window.__held.length === 1);
      if (when === 'before the answer') await page.evaluate(limit);
      await page.evaluate(() => { window.__stub.hold = false; window.__release(); });
      await page.waitForFunction(() => document.getElementById('layers-note').textContent !== '');
      if (when === 'after the answer') await page.evaluate(limit);
      assert.equal(await page.textContent('#layers-note'), 'Вибрано 38 файлів; імпортовано перші 30.', when);
    }
    // The next import without a notice says nothing of the earlier one.
    await page.evaluate(text => { window.__stub.import_geojson = text; }, JSON.stringify(thirty.slice(0, 2)));
    await page.click('#import-layers');
    await page.waitForFunction(() => document.getElementById('layers-note').textContent.startsWith('Імпортовано'));
    assert.equal(await page.textContent('#layers-note'), 'Імпортовано: 2 файли.');
  });
});

test('the tab and the card count each layer once, and a file counted exactly shows its exact figures', async () => {
  const exact = (filename, layer, fields) => ({
    path: '/data/' + filename, filename, layer, driver: 'GPKG', feature_count: 310, geometry_type: 'MultiLineString',
    gm_type: 'GM_MultiCurve', crs_name: 'UCS-2000', epsg: 5562, extent: null, extent_wgs84: null, encoding: 'UTF-8',
    fields: (fields || []).map(name => ({ name, type: 'CharacterString', ogr_type: 'String', nulls: 0, max_length: 5 })), error: null,
  });
  const nine = [
    ...['зони', 'дороги', 'будівлі', 'межі', 'води', 'ліси', 'мережі'].map(name => exact('план.gpkg', name)),
    { ...exact('маршрути.geojson', 'маршрути', ['назва', 'вид', 'маршрути']), driver: 'GeoJSON' },
    { ...exact('зламаний.geojson', null), error: 'Файл пошкоджено' },
  ];
  await withPage(async ({ page }) => {
    await page.evaluate(text => { window.__stub.inspect_layers = text; }, JSON.stringify(nine));
    await page.click('#tab-layers');
    await page.click('#inspect-layers');
    await page.waitForFunction(() => document.getElementById('count-layers').textContent === '9');
    assert.equal(await page.textContent('#summary-layers'), '9 шарів, з помилкою: 1');

    // A quick summary of a counted file is that layer, not another; the other file is one more.
    await importAnswer(page, JSON.stringify([
      { code: 'маршрути', filename: 'маршрути.geojson', size_kb: 80, feat_count: 507, geom_type: 'LineString', crs: '',
        attrs: ['name'], error: null },
      RECORDS[0],
    ]));
    await page.waitForFunction(() => document.getElementById('count-layers').textContent === '10');
    assert.equal(await page.textContent('#summary-layers'), '10 шарів, з помилкою: 1');
    const cells = row => page.locator('#layers-body tr').nth(row).locator('td').allTextContents();
    assert.deepEqual((await cells(0)).slice(2, 6), ['310', 'MultiLineString→ GM_MultiCurve', 'EPSG:5562', 'назва, вид, маршрути']);
    assert.deepEqual((await cells(1)).slice(2, 3), ['≈ 40']);

    // The exact count and the check are two operations with two names.
    assert.equal(await page.textContent('#inspect-title'), 'Точний підрахунок шарів');
    assert.equal(await page.textContent('#tab-check'), 'Перевірка набору');
  });
});
