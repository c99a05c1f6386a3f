// Where documents go, showing a document's folder, and a document the
// system could not open.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

test('the summary names the folder the app reports, and asks again after a document is made', async () => {
  await withPage(async ({ page }) => {
    assert.equal(await page.textContent('#summary-folder'), '/home/user/Документи/Kartavel');
    await page.evaluate(() => { window.__stub.output_folder = '/opt/kartavel/output'; });
    await generate(page, 'ok');
    await page.waitForFunction(() => document.getElementById('summary-folder').textContent === '/opt/kartavel/output');
  });
});

test('"Показати в теці" hands the document\'s path to show_in_folder; a refusal is shown', async () => {
  await withPage(async ({ page }) => {
    await generate(page, 'ok');
    await page.getByRole('button', { name: 'Показати в теці' }).click();
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'show_in_folder'));
    assert.deepEqual(await page.evaluate(() => window.__calls.find(c => c.name === 'show_in_folder').args),
      ['/tmp/out.docx']);

    await page.evaluate(() => { window.__stub.refuse = { show_in_folder: 'Показати можна лише теку документів.' }; });
    await page.getByRole('button', { name: 'Показати в теці' }).click();
    await page.waitForSelector('.result-error');
    assert.equal(await page.textContent('#result .result-text'), 'Не вдалося показати теку. Показати можна лише теку документів.');
  });
});

test('an open-failed notice is shown in place of the silent answer', async () => {
  await withPage(async ({ page }) => {
    await generate(page, 'ok');
    await page.click('#open-document');
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('pageapi-open-failed', {
      detail: { path: '/tmp/out.docx', message: 'Не вдалося відкрити «/tmp/out.docx»: у системі немає програми.' },
    })));
    await page.waitForSelector('.result-error #open-failed');
    assert.equal(await page.textContent('#open-failed'), 'Не вдалося відкрити «/tmp/out.docx»: у системі немає програми.');
  });
});
