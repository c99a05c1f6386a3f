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
    assert.match(await rows.nth(1).textContent(), /Не перевірено: Це не звичайний файл/);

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
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-meta');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-catalogue');
    assert.equal(await page.isVisible('#panel-catalogue'), true);
  }, { prepare: withCapabilities('{"inspect":false,"check":false}') });
  for (const prepare of [undefined, withCapabilities('{"inspect":true,"check":true}')]) {
    await withPage(async ({ page }) => {
      await page.click('#tab-layers');
      assert.equal(await page.isVisible('#inspect-layers'), true);
      assert.equal(await page.isVisible('#tab-check'), true);
    }, { prepare });
  }
});
