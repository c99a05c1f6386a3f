// A catalogue from a template database: open_template's schema records
// become feature types after a preview of the counts, as one undo step, in
// the open project or in a new one; a refusal or a cancel changes nothing.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

const ZONE_KINDS = {
  name: 'ZoneKind', description: 'Види зон', kind: 'coded',
  values: [{ code: '01', label: 'Житлова' }, { code: 2, label: 'Громадська' }],
};

function record(layer, fields, extra) {
  return {
    path: '/data/шаблон.gdb', filename: 'шаблон.gdb', layer, alias: null, driver: 'OpenFileGDB', feature_count: null,
    geometry_type: 'MultiPolygon', gm_type: 'GM_MultiSurface', crs_name: null, epsg: null, extent: null,
    extent_wgs84: null, encoding: null, fields, error: null, ...extra,
  };
}

const field = (name, type, extra) => ({ name, alias: null, type, ogr_type: '', width: 0, precision: 0, nullable: true,
  domain: null, ...extra });

const TEMPLATE = {
  path: '/data/шаблон.gdb',
  records: [
    record('ZONES', [
      field('NAME', 'CharacterString', { alias: 'Назва зони', width: 120, nullable: false }),
      field('KIND', 'CharacterString', { alias: 'KIND', width: 2, domain: ZONE_KINDS }),
      field('AREA', 'Real', { width: 12, precision: 2, domain: { name: 'Area', kind: 'range', min: 0, max: null } }),
    ], { alias: 'Функціональні зони' }),
    // A classifier table: no geometry; its field shares the domain.
    record('CLS_KIND', [field('CODE', 'Integer', { nullable: false, domain: ZONE_KINDS })],
      { geometry_type: 'None', gm_type: '—' }),
    record('ROADS', [field('CLASS', 'CharacterString', { width: 10 })], { gm_type: 'GM_MultiCurve' }),
    record('PLOTS', [field('USE', 'CharacterString', { width: 4 })],
      { note: 'Поле USE посилається на домен PlotUse, якого в базі немає.' }),
    { path: '/data/шаблон.gdb', filename: 'шаблон.gdb', layer: 'BROKEN', error: 'Таблицю BROKEN пошкоджено.' },
  ],
};

// What generate is sent for the template's types (ROADS is in the catalogue already).
const EXPECTED_TYPES = [
  { code: 'ROADS' },
  {
    code: 'ZONES', designation: 'Функціональні зони', typeName: 'Функціональні зони', geometry_type: 'GM_MultiSurface',
    attributes: [
      { memberName: 'NAME', type: 'CharacterString', length: '120', cardinality: '1', designation: 'Назва зони' },
      { memberName: 'KIND', type: 'CharacterString', length: '2', cardinality: '0..1',
        values: [{ code: '01', label: 'Житлова', definition: '' }, { code: '2', label: 'Громадська', definition: '' }] },
      { memberName: 'AREA', type: 'Real', cardinality: '0..1' },
    ],
  },
  {
    code: 'CLS_KIND', typeName: 'CLS_KIND',
    attributes: [{ memberName: 'CODE', type: 'Integer', cardinality: '1',
      values: [{ code: '01', label: 'Житлова', definition: '' }, { code: '2', label: 'Громадська', definition: '' }] }],
  },
  {
    code: 'PLOTS', typeName: 'PLOTS', geometry_type: 'GM_MultiSurface',
    attributes: [{ memberName: 'USE', type: 'CharacterString', length: '4', cardinality: '0..1' }],
  },
];

async function sentTypes(page) {
  await generate(page, 'ok');
  return page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]).types);
}

const answer = (page, value) => page.evaluate(text => { window.__stub.open_template = text; }, JSON.stringify(value));
const typeCodes = page => page.evaluate(() => window.Kartavel.app.draft().types.map(t => t.code));

test('"Додати з бази геоданих…" previews the counts, then adds every new layer and table as a type, as one undo step', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await page.locator('.type-card').first().getByLabel('Код', { exact: true }).fill('ROADS');
    await answer(page, TEMPLATE);

    // Declined: nothing changes.
    await page.click('#template-add');
    await page.waitForSelector('#confirm-dialog[open]');
    assert.equal(await page.textContent('#confirm-title'), 'Додати з бази геоданих «шаблон.gdb»?');
    assert.equal(await page.textContent('#confirm-text'),
      'До каталогу буде додано: 3 типи, 5 атрибутів, 1 перелік значень (2 значення).\n' +
      'Уже є в каталозі й залишаться як є: 1 тип (ROADS).\n' +
      'Не прочитано: 1 шар.\n«BROKEN»: Таблицю BROKEN пошкоджено.\n' +
      'Під час читання зауважено:\n«PLOTS»: Поле USE посилається на домен PlotUse, якого в базі немає.');
    await page.click('#confirm-cancel');
    assert.deepEqual(await typeCodes(page), ['ROADS']);

    await page.click('#template-add');
    await page.click('#confirm-ok');
    assert.equal(await page.textContent('#catalogue-note'),
      'Додано з бази геоданих «шаблон.gdb»: 3 типи, 5 атрибутів, 1 перелік значень (2 значення).');
    assert.equal(await page.textContent('#count-types'), '4');
    assert.deepEqual(await sentTypes(page), EXPECTED_TYPES);

    await page.keyboard.press('Control+z');
    assert.deepEqual(await typeCodes(page), ['ROADS']);
    assert.equal(await page.textContent('.toast-text'), 'Скасовано: додано 3 типи');
    await page.keyboard.press('Control+Shift+Z');
    assert.deepEqual(await sentTypes(page), EXPECTED_TYPES);
  });
});

test('"Новий проєкт → З бази геоданих…" starts a project whose catalogue is the template; undo leaves it empty', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Житомир');
    await answer(page, TEMPLATE);
    await page.click('#new-project');
    await page.click('#confirm-dialog .confirm-more');
    await page.waitForFunction(() => document.getElementById('confirm-title').textContent.startsWith('Новий проєкт з бази'));
    assert.match(await page.textContent('#confirm-text'), /^У новому проєкті буде: 4 типи, 6 атрибутів, 1 перелік значень \(2 значення\)\./);
    await page.click('#confirm-ok');
    await page.waitForFunction(() => window.Kartavel.app.draft().types.length === 4);
    assert.equal(await page.inputValue('#meta-city'), '');
    assert.equal(await page.getAttribute('#tab-catalogue', 'aria-selected'), 'true');
    assert.deepEqual(await typeCodes(page), ['ZONES', 'CLS_KIND', 'ROADS', 'PLOTS']);
    await page.keyboard.press('Control+z');
    assert.deepEqual(await typeCodes(page), []);
    assert.equal(await page.isDisabled('#undo'), true, 'the earlier project is not part of this one\'s history');
  });
});

test('a cancelled choice, a refusal and a template with nothing new change nothing', async () => {
  const cases = [
    [{ cancelled: true }, null],
    [{ error: 'Це не база геоданих: у теці немає файлів .gdbtable.' }, /Базу геоданих не прочитано\. Це не база геоданих/],
    [{ path: '/data/порожня.gpkg', records: [] }, null],
  ];
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    for (const [reply, shown] of cases) {
      await answer(page, reply);
      await page.click('#template-add');
      await page.waitForFunction(() => !document.getElementById('template-add').disabled);
      assert.equal(await page.isVisible('#confirm-dialog'), false, JSON.stringify(reply));
      if (shown) assert.match(await page.textContent('#result'), shown);
      assert.deepEqual(await typeCodes(page), []);
    }
    assert.equal(await page.textContent('#catalogue-note'), 'З бази геоданих «порожня.gpkg» нічого не додано: у ній немає шарів чи таблиць.');
    assert.equal(await page.isDisabled('#undo'), true);
  });
});
