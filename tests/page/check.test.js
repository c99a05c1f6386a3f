// The "Перевірка" tab: the inspected layers and the catalogue go to
// check_layers, the report shows as a summary and findings by type, and a
// layer linked to a type by hand goes with the next check.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, settle } = require('./harness');

const LAYER = {
  path: '/data/roads.geojson', filename: 'roads.geojson', layer: 'roads', driver: 'GeoJSON', feature_count: 3,
  geometry_type: 'Point', gm_type: 'GM_Point', crs_name: 'WGS 84', epsg: 4326, extent: [30, 50, 31, 51],
  extent_wgs84: [30, 50, 31, 51], encoding: 'UTF-8', fields: [{ name: 'назва', type: 'CharacterString', ogr_type: 'String', nulls: 1, max_length: 20 }],
  error: null,
};

const REPORT = {
  types_checked: 1, conforms: false,
  by_kind: { geometry: 1, missing_attribute: 0, extra_field: 0, value_type: 0, cardinality: 1, text_length: 0, crs: 0 },
  unmatched_types: ['мости'], unmatched_layers: [{ path: '/data/extra.gpkg', layer: 'опори' }],
  findings: [
    { type: 'дороги', path: '/data/roads.geojson', layer: 'roads', kind: 'geometry', attribute: null,
      message: 'Геометрія шару — Point, а в каталозі — GM_Curve.', count: null, feature_ids: [] },
    { type: 'дороги', path: '/data/roads.geojson', layer: 'roads', kind: 'cardinality', attribute: 'назва',
      message: 'Атрибут «назва» обов\'язковий (1), але порожній у 12 об\'єктах.', count: 12, feature_ids: [1, 2, 3] },
  ],
};

async function inspected(page, records) {
  await page.evaluate(text => { window.__stub.inspect_layers = text; }, JSON.stringify(records));
  await page.click('#tab-layers');
  await page.click('#inspect-layers');
  await page.waitForFunction(() => document.getElementById('inspect-progress').hidden);
}

async function check(page, report) {
  await page.evaluate(text => { window.__stub.check_layers = text; }, JSON.stringify(report));
  await page.click('#tab-check');
  await page.click('#check-run');
  await page.waitForFunction(() => document.getElementById('check-progress').hidden);
}

test('the report shows its summary and findings by type; a hand link goes with the next check', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await page.locator('[data-fkey$=":code"]').first().fill('дороги');
    await inspected(page, [LAYER, { ...LAYER, path: '/data/extra.gpkg', filename: 'extra.gpkg', layer: 'опори' }]);
    await check(page, REPORT);

    const call = await page.evaluate(() => window.__calls.filter(c => c.name === 'check_layers').pop().args);
    assert.deepEqual(JSON.parse(call[0]).types.map(t => t.code), ['дороги']);
    assert.deepEqual(JSON.parse(call[1]), [{ path: '/data/roads.geojson', layer: 'roads' }, { path: '/data/extra.gpkg', layer: 'опори' }]);
    assert.match(await page.textContent('#check-summary'),
      /Не відповідає каталогу: 2 зауваження, 1 тип без шару, 1 шар без типу\..*геометрія: 1; кратність: 1\..*Типи без шару: мости\./);
    assert.match(await page.textContent('#check-findings'),
      /Тип «дороги» — 2 зауваження.*кратність Атрибут «назва» обов'язковий.*Об'єкти: 1, 2, 3 … \(усього 12 об'єктів\)/);

    await page.click('#check-save');
    await page.waitForSelector('#check-saved-path');
    assert.equal(await page.textContent('#check-saved-path'), '/tmp/output/Перевірка_x.docx');
    const saved = await page.evaluate(() => window.__calls.filter(c => c.name === 'save_check_report').pop().args);
    assert.equal(JSON.parse(saved[1]).findings.length, 2);

    await page.selectOption('#check-unmatched select', 'дороги');
    await check(page, { ...REPORT, conforms: true, findings: [], unmatched_types: [], unmatched_layers: [],
      by_kind: { geometry: 0 } });
    const again = await page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'check_layers').pop().args[1]));
    assert.deepEqual(again[1], { path: '/data/extra.gpkg', layer: 'опори', type: 'дороги' });
    assert.match(await page.textContent('#check-summary'), /Відповідає каталогу\./);
  });
});

test('a report that does not conform never says it has no findings; new kinds, names and ids read right', async () => {
  await withPage(async ({ page, reload }) => {
    await inspected(page, [LAYER]);
    const ids = Array.from({ length: 364 }, (_, i) => i + 1);
    await check(page, {
      types_checked: 1, conforms: false, by_kind: { listed_value: 1, range: 1 },
      unmatched_types: ['BLD', 'мости'],
      unmatched_type_entries: [{ code: 'BLD', typeName: 'Будівлі' }, { code: 'мости', typeName: 'мости' }],
      unmatched_layers: [], unreadable_layers: [{ path: '/data/a.gpkg', layer: 'а', error: 'Шар прочитано не до кінця.' }],
      findings: [
        { type: 'дороги', path: '/data/roads.geojson', layer: 'roads', kind: 'listed_value', attribute: 'клас',
          message: 'Поле «клас» має значення, яких немає в переліку.', count: 364, feature_ids: ids.slice(0, 10),
          all_feature_ids: ids, values: ['9'] },
        { type: 'дороги', path: '/data/roads.geojson', layer: 'roads', kind: 'range', attribute: 'поверхи',
          message: 'Поле «поверхи» має значення поза діапазоном.', count: 1, feature_ids: [7] },
      ],
    });
    const summary = await page.textContent('#check-summary');
    assert.match(summary, /\d{4}Не відповідає каталогу: 2 зауваження, 2 типи без шару, 1 шар не прочитано\./);
    assert.match(summary, /значення не з переліку: 1; значення поза діапазоном: 1\./);
    assert.match(summary, /Типи без шару: Будівлі \(BLD\), мости\..*а Шар прочитано не до кінця\./);
    const shown = await page.textContent('#check-findings');
    assert.match(shown, /значення не з переліку Поле «клас».* Об'єкти: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 … \(усього 364 об'єкти\)/);
    assert.match(shown, /значення поза діапазоном Поле «поверхи».* Об'єкти: 7$/);

    // The draft, written on every change, keeps ten ids a finding; the
    // report saved in this session has them all, one saved after a restart
    // says that it has the first ten.
    assert.equal(await page.evaluate(() => JSON.stringify(window.Kartavel.app.draft()).includes('all_feature_ids')), false);
    const savedIds = async () => {
      await page.click('#check-save');
      await page.waitForSelector('#check-saved-path');
      return page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'save_check_report').pop().args[1])
        .findings[0].all_feature_ids);
    };
    assert.equal((await savedIds()).length, 364);
    assert.equal(await page.isVisible('#check-saved-partial'), false);
    await settle(page);
    await reload();
    await page.click('#tab-check');
    assert.equal(await savedIds(), undefined);
    assert.equal(await page.isVisible('#check-saved-partial'), true);

    await check(page, { types_checked: 0, conforms: false, by_kind: {}, unmatched_types: [],
      unmatched_layers: [{ path: '/data/roads.geojson', layer: 'roads' }], findings: [] });
    assert.match(await page.textContent('#check-summary'), /\d{4}Не відповідає каталогу: 1 шар без типу\./);
  });
});

test('a refused check says why and shows no report', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-check');
    await page.click('#check-run');
    assert.match(await page.textContent('#check-note'), /Спершу підрахуйте шари/);
    await inspected(page, [LAYER]);
    await check(page, { error: 'Файл «roads.geojson» не вибрано в діалозі в цьому сеансі.' });
    assert.match(await page.textContent('#check-note'), /не вибрано в діалозі/);
    assert.equal(await page.isVisible('#check-result'), false);
  });
});
