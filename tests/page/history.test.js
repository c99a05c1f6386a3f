// Undo and redo: every edit of metadata, catalogue (lengths and listed
// values too), layers list, hand links and document settings is a step that
// comes back exactly, in the data and on screen; inspections and check
// results are facts that no step takes away or brings back.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { isDeepStrictEqual } = require('node:util');
const { withPage, generate } = require('./harness');

// What an exact inspection answers for a file, and what a check answers.
function inspectedLayer(name) {
  return {
    path: '/data/' + name + '.gpkg', filename: name + '.gpkg', layer: name, driver: 'GPKG', feature_count: 3,
    geometry_type: 'Point', gm_type: 'GM_Point', crs_name: 'WGS 84', epsg: 4326, extent: [30, 50, 31, 51],
    extent_wgs84: [30, 50, 31, 51], encoding: 'UTF-8', fields: [], error: null,
  };
}
const REPORT = {
  types_checked: 0, conforms: false, by_kind: {}, unmatched_types: [], findings: [],
  unmatched_layers: [{ path: '/data/опори.gpkg', layer: 'опори' }],
};

async function inspect(page, names) {
  await page.evaluate(text => { window.__stub.inspect_layers = text; }, JSON.stringify(names.map(inspectedLayer)));
  await page.click('#tab-layers');
  await page.click('#inspect-layers');
  await page.waitForFunction(n => document.querySelectorAll('#inspect-body tr').length >= n, names.length);
}

const selectedTab = page => page.getAttribute('[role="tab"][aria-selected="true"]', 'id');
const inspectedRows = page => page.locator('#inspect-body tr').count();

const LAYERS = [
  { code: 'будівлі', filename: 'будівлі.geojson', size_kb: 12.5, feat_count: 40, geom_type: 'MultiPolygon',
    crs: 'EPSG:9821', attrs: ['id', 'назва'], error: null },
  { code: 'дороги', filename: 'дороги.geojson', size_kb: 3.0, feat_count: 8, geom_type: 'LineString',
    crs: '', attrs: ['клас'], error: null },
];

// The draft's content (collapse is a view, not content) and what the page shows of it.
async function state(page) {
  return page.evaluate(() => {
    const { inspected, check, ...draft } = window.Kartavel.app.draft();
    const values = selector => Array.from(document.querySelectorAll(selector), node => node.value);
    return {
      draft: JSON.stringify({ ...draft, types: draft.types.map(({ collapsed, ...type }) => type) }),
      screen: {
        city: document.getElementById('meta-city').value,
        customer: document.getElementById('meta-customer').value,
        titles: Array.from(document.querySelectorAll('.type-title'), node => node.textContent),
        attributes: values('.attrs input'),
        layers: document.querySelectorAll('#layers-body tr').length,
        document: [document.getElementById('doc-on').checked, document.getElementById('doc-version').value],
        links: Array.from(document.querySelectorAll('#check-links select'), node => node.value).filter(Boolean),
      },
    };
  });
}

// A listed-values list makes its rows from an observer as they near the
// view, a frame or more after the change that showed the list: the state
// once the page has drawn, taken again frame by frame until it is `want`
// (at most 60 frames).
const nextFrame = page => page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => setTimeout(resolve))));
async function shownState(page, want) {
  await nextFrame(page);
  let now = await state(page);
  for (let frame = 0; frame < 60 && want && !isDeepStrictEqual(now, want); frame += 1) {
    await nextFrame(page);
    now = await state(page);
  }
  return now;
}

const card = (page, n) => page.locator('.type-card').nth(n);

// Each action is one step of history.
const ACTIONS = [
  ['typing in a field, key by key, is one step', async page => {
    await page.click('#meta-city');
    await page.keyboard.type('Ірпінь');
  }],
  ['another field is another step', page => page.fill('#meta-customer', 'Ірпінська міська рада')],
  ['an import of layers', async page => {
    await page.evaluate(text => { window.__stub.import_geojson = text; }, JSON.stringify(LAYERS));
    await page.click('#tab-layers');
    await page.click('#import-layers');
    await page.waitForSelector('#layers-body tr');
  }],
  ['layers become types', async page => {
    await page.click('#layers-to-types');
    await page.click('#tab-catalogue');
  }],
  ['a type field', page => card(page, 0).getByLabel('Назва типу', { exact: true }).fill('Будівлі і споруди')],
  ['a new attribute row', page => card(page, 1).getByRole('button', { name: '+ Додати атрибут' }).click()],
  ['an attribute cell', page => card(page, 1).getByLabel('Атрибут, рядок 2', { exact: true }).fill('ширина')],
  ['a length in its own column', page => card(page, 1).getByLabel('Довжина, рядок 1', { exact: true }).fill('50')],
  ['a listed value added', async page => {
    await card(page, 1).locator('.values-toggle').first().click();
    await card(page, 1).getByRole('button', { name: '+ Додати значення' }).click();
  }],
  ['a listed value typed', page => card(page, 1).getByLabel('Код, значення 1', { exact: true }).fill('01')],
  ['an attribute removed without a question', async page => {
    await card(page, 0).getByRole('button', { name: 'Видалити атрибут' }).first().click();
    assert.equal(await page.textContent('#toast'), 'Видалено атрибут «id» · Скасувати');
  }],
  ['a type moved to a typed position', async page => {
    await card(page, 1).getByLabel('Номер типу в каталозі').fill('1');
    await page.keyboard.press('Enter');
  }],
  ['the document setting switched on', async page => {
    await page.click('#tab-document');
    await page.check('#doc-on');
  }],
  ['a field of the document tab', page => page.fill('#doc-version', '1.1')],
  ['a layer linked to a type by hand', async page => {
    await page.evaluate(text => { window.__stub.check_layers = text; }, JSON.stringify(REPORT));
    await page.click('#tab-check');
    await page.click('#check-run');
    await page.waitForSelector('#check-unmatched select');
    await page.selectOption('#check-unmatched select', 'дороги');
  }],
  ['the layers list cleared without a question', async page => {
    await page.click('#tab-layers');
    await page.click('#layers-clear');
    assert.equal(await page.textContent('#toast'), 'Видалено 2 шари · Скасувати');
  }],
];

test('undo and redo walk through every step and restore each state exactly', async () => {
  await withPage(async ({ page }) => {
    await inspect(page, ['опори']);
    await page.click('#tab-meta');
    const states = [await state(page)];
    for (const [name, act] of ACTIONS) {
      await act(page);
      const now = await shownState(page);
      assert.notDeepEqual(now, states[states.length - 1], name + ' changed nothing');
      states.push(now);
    }
    // The last removal comes back from its toast, which is one undo.
    await page.click('#toast-undo');
    assert.deepEqual(await shownState(page, states[states.length - 2]), states[states.length - 2]);
    assert.equal(await page.textContent('#toast'), 'Скасовано: видалено 2 шари · Повторити');
    await page.click('#tab-catalogue');
    for (let i = states.length - 3; i >= 0; i -= 1) {
      await page.keyboard.press('Control+z');
      assert.deepEqual(await shownState(page, states[i]), states[i], 'undo back to before: ' + ACTIONS[i][0]);
    }
    assert.equal(await page.isDisabled('#undo'), true);
    // Redo by both shortcuts and the button, all the way to the end.
    for (let i = 1; i < states.length; i += 1) {
      if (i === states.length - 1) await page.click('#redo');
      else await page.keyboard.press(i % 2 ? 'Control+Shift+Z' : 'Control+y');
      assert.deepEqual(await shownState(page, states[i]), states[i], 'redo: ' + ACTIONS[i - 1][0]);
    }
    assert.equal(await page.isDisabled('#redo'), true);

    // A change after an undo drops what could have been redone; what is sent follows the state.
    await page.click('#undo');
    await page.click('#tab-meta');
    await page.fill('#meta-city', 'Буча');
    assert.equal(await page.isDisabled('#redo'), true);
    await generate(page, 'ok');
    const sent = await page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]));
    assert.equal(sent.meta.city, 'Буча');
    assert.deepEqual(sent.types.map(t => t.code), ['дороги', 'будівлі']);
    assert.deepEqual(sent.types[0].attributes, [
      { memberName: 'клас', length: '50', values: [{ code: '01', label: '', definition: '' }] }, { memberName: 'ширина' }]);
  });
});

test('history keeps more than a hundred steps; collapsing a card is not one', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    for (let i = 0; i < 120; i += 1) await page.click('#add-type');
    await card(page, 0).locator('.type-toggle').click();
    await page.click('#collapse-all');
    for (let i = 0; i < 120; i += 1) await page.click('#undo');
    assert.equal(await page.textContent('#count-types'), '0');
    assert.equal(await page.isDisabled('#undo'), true);
  });
});

test('a quick import, then an exact inspection: undo takes back the import only, redo brings it back', async () => {
  await withPage(async ({ page }) => {
    await ACTIONS.find(([name]) => name === 'an import of layers')[1](page);
    await inspect(page, ['будівлі', 'дороги']);
    await page.keyboard.press('Control+z');
    assert.equal(await page.locator('#layers-body tr').count(), 0);
    assert.equal(await inspectedRows(page), 2);
    assert.equal(await page.textContent('#toast'), 'Скасовано: додано 2 шари · Повторити');
    await page.keyboard.press('Control+Shift+Z');
    assert.equal(await page.locator('#layers-body tr').count(), 2);
    assert.equal(await inspectedRows(page), 2);
    assert.equal(await page.isDisabled('#redo'), true);
  });
});

test('undo on "Перевірка" takes back catalogue edits one at a time, says which, shows the catalogue, and keeps the inspections', async () => {
  await withPage(async ({ page }) => {
    await inspect(page, ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']);
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await card(page, 0).getByLabel('Код', { exact: true }).fill('дороги');
    await card(page, 0).getByRole('button', { name: '+ Додати атрибут' }).click();
    await card(page, 0).getByLabel('Атрибут, рядок 1', { exact: true }).fill('клас');
    const steps = [
      'змінено «Атрибут» атрибута «клас» типу «дороги»',
      'додано атрибут «без назви» у типі «дороги»',
      'змінено «Код» типу «дороги»',
      'додано тип «без назви»',
    ];
    for (const [what, key, word] of [[steps, 'Control+z', 'Скасовано'], [steps.slice().reverse(), 'Control+Shift+Z', 'Повторено']]) {
      for (const text of what) {
        await page.click('#tab-check');
        await page.keyboard.press(key);
        assert.equal(await page.textContent('.toast-text'), word + ': ' + text);
        assert.equal(await selectedTab(page), 'tab-catalogue');
        assert.equal(await page.evaluate(() => window.Kartavel.app.draft().inspected.length), 9);
      }
    }
    assert.equal(await card(page, 0).getByLabel('Атрибут, рядок 1', { exact: true }).inputValue(), 'клас');
    await page.click('#tab-layers');
    assert.equal(await inspectedRows(page), 9);
  });
});

test('an undo made on another tab shows the "Документ" tab or the check tab and says what it took back; the check stays', async () => {
  await withPage(async ({ page }) => {
    await inspect(page, ['опори']);
    await page.click('#inspect-to-types');
    await page.evaluate(text => { window.__stub.check_layers = text; }, JSON.stringify(REPORT));
    await page.click('#tab-check');
    await page.click('#check-run');
    await page.waitForSelector('#check-unmatched select');
    await page.selectOption('#check-unmatched select', 'опори');
    await page.click('#tab-document');
    await page.check('#doc-on');
    await page.fill('#doc-version', '1.1');
    await page.click('#doc-check-add');
    for (const [tab, text] of [
      ['tab-document', 'змінено результат перевірки в розділі якості'],
      ['tab-document', 'змінено поле «Версія специфікації» на вкладці «Документ»'],
      ['tab-document', 'увімкнено оформлення для подання'],
      ['tab-check', 'змінено зв\'язки шарів із типами'],
    ]) {
      await page.click('#tab-meta');
      await page.keyboard.press('Control+z');
      assert.deepEqual([await selectedTab(page), await page.textContent('.toast-text')], [tab, 'Скасовано: ' + text]);
    }
    assert.equal(await page.isVisible('#check-result'), true);
    assert.match(await page.textContent('#check-summary'), /Не відповідає каталогу: 1 шар без типу/);
    assert.equal(await page.inputValue('#check-unmatched select'), '');
    assert.equal(await inspectedRows(page), 1);
  });
});
