// Undo and redo: every change to metadata, catalogue, layers and the
// document's settings is a step that comes back exactly, in the data and
// on screen.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

const LAYERS = [
  { code: 'будівлі', filename: 'будівлі.geojson', size_kb: 12.5, feat_count: 40, geom_type: 'MultiPolygon',
    crs: 'EPSG:9821', attrs: ['id', 'назва'], error: null },
  { code: 'дороги', filename: 'дороги.geojson', size_kb: 3.0, feat_count: 8, geom_type: 'LineString',
    crs: '', attrs: ['клас'], error: null },
];

// The draft's content (collapse is a view, not content) and what the page shows of it.
async function state(page) {
  return page.evaluate(() => {
    const draft = window.Kartavel.app.draft();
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
      },
    };
  });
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
  ['the layers list cleared without a question', async page => {
    await page.click('#tab-layers');
    await page.click('#layers-clear');
    assert.equal(await page.textContent('#toast'), 'Видалено 2 шари · Скасувати');
  }],
];

test('undo and redo walk through every step and restore each state exactly', async () => {
  await withPage(async ({ page }) => {
    const states = [await state(page)];
    for (const [name, act] of ACTIONS) {
      await act(page);
      const now = await state(page);
      assert.notDeepEqual(now, states[states.length - 1], name + ' changed nothing');
      states.push(now);
    }
    // The last removal comes back from its toast, which is one undo.
    await page.click('#toast-undo');
    assert.deepEqual(await state(page), states[states.length - 2]);
    assert.equal(await page.isVisible('#toast'), false);
    await page.click('#tab-catalogue');
    for (let i = states.length - 3; i >= 0; i -= 1) {
      await page.keyboard.press('Control+z');
      assert.deepEqual(await state(page), states[i], 'undo back to before: ' + ACTIONS[i][0]);
    }
    assert.equal(await page.isDisabled('#undo'), true);
    // Redo by both shortcuts and the button, all the way to the end.
    for (let i = 1; i < states.length; i += 1) {
      if (i === states.length - 1) await page.click('#redo');
      else await page.keyboard.press(i % 2 ? 'Control+Shift+Z' : 'Control+y');
      assert.deepEqual(await state(page), states[i], 'redo: ' + ACTIONS[i - 1][0]);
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
    assert.deepEqual(sent.types[0].attributes, [{ memberName: 'клас' }, { memberName: 'ширина' }]);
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
