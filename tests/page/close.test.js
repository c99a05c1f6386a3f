// Closing the window: the app's close-requested notice gets the question
// on unsaved changes (save, don't save, cancel) and the page then lets the
// window go through close_window; a browser without that notice gets the
// browser's own question before leaving.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, settle } = require('./harness');

const names = page => page.evaluate(() => window.__calls.map(c => c.name).filter(n => n === 'save_project' || n === 'close_window'));
const requestClose = page => page.evaluate(() => window.__notify('close-requested', {}));
const answerNext = (page, answer) => page.evaluate(a => { window.__projectAnswers.push(a); }, answer);

test('closing asks about unsaved changes and closes only as the planner answers', async () => {
  await withPage(async ({ page, reload }) => {
    // Nothing to save: the window goes at once.
    await requestClose(page);
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'close_window'));
    assert.equal(await page.isVisible('#confirm-dialog'), false);

    await page.fill('#meta-city', 'Ірпінь');
    await page.evaluate(() => { window.__calls.length = 0; });
    // A dialog already open gives way to the question.
    await page.click('#recent-projects');
    await page.waitForSelector('#recent-dialog[open]');
    await requestClose(page);
    await page.waitForSelector('#confirm-dialog[open]');
    assert.equal(await page.isVisible('#recent-dialog'), false);
    assert.equal(await page.textContent('#confirm-title'), 'Зберегти зміни до «Новий проєкт «Ірпінь»»?');
    assert.deepEqual(await page.locator('#confirm-dialog button:visible').allTextContents(), ['Скасувати', 'Не зберігати', 'Зберегти']);

    await page.click('#confirm-cancel');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'cancel_close'));
    assert.deepEqual(await names(page), []);
    assert.equal(await page.inputValue('#meta-city'), 'Ірпінь');

    // Save, but the planner cancels the file dialog: the window stays.
    await requestClose(page);
    await page.click('#confirm-ok');
    await page.waitForFunction(() => !document.getElementById('generate').disabled && window.__calls.length > 0);
    assert.deepEqual(await names(page), ['save_project']);
    assert.equal((await page.evaluate(() => window.__calls.find(c => c.name === 'save_project').args[1])), '', 'a new project asks where');

    // Saved: then closed.
    await answerNext(page, JSON.stringify({ path: '/p/Ірпінь.kartavel' }));
    await requestClose(page);
    await page.click('#confirm-ok');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'close_window'));
    assert.deepEqual(await names(page), ['save_project', 'save_project', 'close_window']);
    assert.equal(await page.isVisible('#project-dirty'), false);

    // Don't save: closed, and the change waits in the draft.
    await page.fill('#meta-customer', 'міська рада');
    await page.evaluate(() => { window.__calls.length = 0; });
    await requestClose(page);
    await page.click('#confirm-extra');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'close_window'));
    assert.deepEqual(await names(page), ['close_window']);
    await settle(page);
    await reload();
    assert.equal(await page.inputValue('#meta-customer'), 'міська рада');
    assert.equal(await page.isVisible('#project-dirty'), true);
  });
});

test('"Зберегти" while another operation runs says why nothing was saved, and the window stays', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Буча');
    await page.evaluate(() => { window.__stub.hold = true; });
    await page.click('#tab-layers');
    await page.click('#inspect-layers');
    await requestClose(page);
    await page.click('#confirm-ok');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'cancel_close'));
    assert.deepEqual(await names(page), []);
    assert.match(await page.textContent('#result'), /^Проєкт не збережено\. Ще триває інша дія програми/);
    await page.click('#result .icon-btn');
    await page.keyboard.press('Control+s');
    assert.equal(await page.isVisible('#result'), true, 'Ctrl+S says so too');
    await page.evaluate(() => { window.__stub.hold = false; window.__release(); });
    await page.waitForFunction(() => !document.getElementById('generate').disabled);
    assert.equal(await page.isVisible('#project-dirty'), true);
  });
});

test('a browser page without the app\'s close notice asks before leaving with unsaved changes', async () => {
  // As the Windows shell's page: a browser tab the program never hears close.
  const withoutClose = context => context.addInitScript(() => {
    window.PageAPI = Object.freeze({ ...window.PageAPI,
      capabilities: () => Promise.resolve('{"inspect":false,"check":false,"close_notice":false}') });
  });
  for (const dirty of [false, true]) {
    const session = await require('./harness').openPage({ prepare: withoutClose });
    try {
      const { page } = session;
      if (dirty) await page.fill('#meta-city', 'Ірпінь');
      else await page.click('#tab-layers');  // the same gesture, no change
      page.removeAllListeners('dialog');
      const asked = new Promise(resolve => {
        page.on('dialog', dialog => { resolve(dialog.type()); dialog.accept(); });
        page.on('close', () => resolve(null));
      });
      await page.close({ runBeforeUnload: true });
      assert.equal(await asked, dirty ? 'beforeunload' : null);
    } finally {
      await session.close();
    }
  }
});
