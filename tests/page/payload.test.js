// What the page sends to generate, and how it shows the answer.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

async function fillType(page, index, fields, attributes) {
  await page.click('#add-type');
  const card = page.locator('.type-card').nth(index);
  for (const [label, value] of Object.entries(fields)) {
    await card.getByLabel(label, { exact: true }).fill(value);
  }
  for (let row = 0; row < attributes.length; row += 1) {
    await card.getByRole('button', { name: '+ Додати атрибут' }).click();
    const [name, type, cardinality, definition] = attributes[row];
    const n = row + 1;
    await card.getByLabel('Атрибут, рядок ' + n, { exact: true }).fill(name);
    await card.getByLabel('Тип значення, рядок ' + n, { exact: true }).fill(type);
    await card.getByLabel('Кратність, рядок ' + n, { exact: true }).fill(cardinality);
    await card.getByLabel('Визначення, рядок ' + n, { exact: true }).fill(definition);
  }
}

async function sentPayloads(page) {
  return page.evaluate(() => window.__calls.filter(c => c.name === 'generate').map(c => c.args[0]));
}

test('the payload holds what was typed, in order, with empty fields left out', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', '  Біла Церква ');
    await page.fill('#meta-developer', 'ТОВ «Містопроект»');
    await page.fill('#meta-doc-type', 'Детальний план території');
    await page.fill('#meta-crs', 'УСК-2000 / МСК-32 Київська обл. (EPSG:9821)');
    await page.fill('#meta-bbox', '30.05, 49.75, 30.20, 49.84');
    await page.fill('#meta-customer', '   ');
    // The title placeholder follows the settlement as typed.
    assert.equal(await page.getAttribute('#meta-title', 'placeholder'), 'Містобудівна документація «Біла Церква»');

    await page.click('#tab-catalogue');
    await fillType(page, 0, {
      'Код': 'BLD', 'Назва типу': 'Будівлі', 'typeName': 'Building', 'Геометрія': 'GM_MultiSurface',
      'UML-пакет': 'Забудова', 'Набір даних (dataset)': 'buildings', 'Псевдонім набору (dataset_alias)': 'Будівлі і споруди',
    }, [
      ['name', 'CharacterString', '1', 'Назва будівлі'],
      ['floors', 'Integer', '0..1', ''],
      ['', '', '', ''],
    ]);
    await fillType(page, 1, { 'Код': 'RD', 'Геометрія': 'Лінія доріг' }, []);

    await generate(page, 'ok');
    const sent = await sentPayloads(page);
    const expected = {
      meta: {
        city: 'Біла Церква',
        developer: 'ТОВ «Містопроект»',
        doc_type: 'Детальний план території',
        crs: 'УСК-2000 / МСК-32 Київська обл. (EPSG:9821)',
        bbox: '30.05, 49.75, 30.20, 49.84',
      },
      types: [
        {
          code: 'BLD', designation: 'Будівлі', typeName: 'Building', geometry_type: 'GM_MultiSurface',
          uml_package: 'Забудова', dataset_alias: 'Будівлі і споруди', dataset: 'buildings',
          attributes: [
            { memberName: 'name', type: 'CharacterString', cardinality: '1', designation: 'Назва будівлі' },
            { memberName: 'floors', type: 'Integer', cardinality: '0..1' },
            {},
          ],
        },
        { code: 'RD', geometry_type: 'Лінія доріг' },
      ],
    };
    assert.equal(sent.length, 1);
    // Compared as text: key order is part of what is sent.
    assert.equal(sent[0], JSON.stringify(expected));

    assert.equal(await page.textContent('#result-path'), '/tmp/out.docx');
    await page.click('#open-document');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'open_file'));
    const opened = await page.evaluate(() => window.__calls.find(c => c.name === 'open_file').args);
    assert.deepEqual(opened, ['/tmp/out.docx']);
  });
});

test('an untouched project sends {}', async () => {
  await withPage(async ({ page }) => {
    await generate(page, 'ok');
    assert.deepEqual(await sentPayloads(page), ['{}']);
  });
});

test('reordering by buttons and Alt+arrows, and Enter through attribute rows, shape what is sent', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    for (const [i, code] of ['A', 'B', 'C'].entries()) await fillType(page, i, { 'Код': code }, []);
    // C up by button, then A down by keyboard from inside its code field.
    await page.locator('.type-card').nth(2).getByRole('button', { name: 'Перемістити тип вище' }).click();
    await page.locator('.type-card').nth(0).getByLabel('Код', { exact: true }).focus();
    await page.keyboard.press('Alt+ArrowDown');
    // Focus stays in the moved type's field, so typing goes on there.
    await page.keyboard.type('1');
    // In B: type a name, Enter opens a row below in the same column, Alt+↑ lifts it.
    const b = page.locator('.type-card').nth(2);
    await b.getByRole('button', { name: '+ Додати атрибут' }).click();
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    await page.keyboard.type('y');
    await page.keyboard.press('Alt+ArrowUp');
    await page.keyboard.type('z');
    await generate(page, 'ok');
    const [sent] = await sentPayloads(page);
    const types = JSON.parse(sent).types;
    assert.deepEqual(types.map(t => t.code), ['C', 'A1', 'B']);
    assert.deepEqual(types[2].attributes, [{ memberName: 'yz' }, { memberName: 'x' }]);
  });
});

test('generate: buttons wait for the call, and an error is shown in plain sight', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(() => {
      window.__stub.hold = true;
      window.__stub.generate = 'error:Файл «Специфікація_Київ.docx» відкрито в іншій програмі';
    });
    await page.click('#generate');
    await page.waitForSelector('.result-busy');
    assert.equal(await page.isDisabled('#generate'), true);
    assert.equal(await page.isDisabled('#import-layers'), true);
    await page.keyboard.press('Control+Enter');
    await page.evaluate(() => window.__release());
    await page.waitForSelector('.result-error');
    assert.equal(await page.isDisabled('#generate'), false);
    assert.equal(await page.isVisible('#result-message'), true);
    assert.equal(await page.textContent('#result-message'), 'Файл «Специфікація_Київ.docx» відкрито в іншій програмі');
    assert.equal((await sentPayloads(page)).length, 1, 'a second request while one runs is not sent');
  });
});
