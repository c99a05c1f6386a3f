// The catalogue's XML export: what the page sends and how it shows the answer.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

test('export sends what generate sends and offers to open the written file', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Ужгород');
    await page.fill('#meta-title', 'Каталог <b>&');
    await generate(page, 'ok');
    await page.evaluate(() => { window.__stub.export_catalogue = 'ok:/tmp/output/Каталог_Ужгород.xml'; });
    await page.click('#export-catalogue');
    await page.waitForSelector('.result-ok >> text=Каталог ISO 19110 записано');
    const calls = await page.evaluate(() => window.__calls);
    const sent = name => calls.filter(c => c.name === name).map(c => c.args[0]);
    assert.deepEqual(sent('export_catalogue'), sent('generate'));
    assert.equal(JSON.parse(sent('export_catalogue')[0]).meta.title, 'Каталог <b>&');
    assert.equal(await page.textContent('#result-path'), '/tmp/output/Каталог_Ужгород.xml');
    await page.click('#open-document');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'open_file'));
    assert.deepEqual(await page.evaluate(() => window.__calls.filter(c => c.name === 'open_file').map(c => c.args)),
      [['/tmp/output/Каталог_Ужгород.xml']]);
  });
});

test('a failed export is shown in plain sight and the buttons wait for the call', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(() => {
      window.__stub.hold = true;
      window.__stub.export_catalogue = 'error:поле types[0].code містить символ U+0001';
    });
    await page.click('#export-catalogue');
    await page.waitForSelector('.result-busy');
    for (const id of ['#generate', '#export-catalogue', '#import-layers']) {
      assert.equal(await page.isDisabled(id), true, id);
    }
    await page.evaluate(() => window.__release());
    await page.waitForSelector('.result-error');
    assert.equal(await page.isDisabled('#export-catalogue'), false);
    assert.equal(await page.textContent('#result-message'), 'поле types[0].code містить символ U+0001');
    assert.equal(await page.isVisible('#open-document'), false);
  });
});
