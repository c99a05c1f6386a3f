// A shell whose page storage does not outlive a run offers its own store
// operations: the draft then goes through them, comes back after a reload,
// shows their refusals, and the page's IndexedDB is never touched.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, settle } = require('./harness');

// The program's store, kept on the Node side so that it outlives reloads,
// and a tripwire on the page's own storage.
function programStore() {
  const files = new Map();
  const touched = [];
  let refusal = null;
  return {
    files,
    touched,
    refuse(message) { refusal = message; },
    async prepare(context) {
      await context.exposeFunction('__programStore', (op, key, value) => {
        if (op === 'indexedDB') return void touched.push(key);
        if (op === 'get') return files.has(key) ? files.get(key) : null;
        if (refusal) return JSON.stringify({ error: refusal });
        if (op === 'put') files.set(key, value);
        else files.delete(key);
        return null;
      });
      await context.addInitScript(() => {
        window.PageAPI = Object.freeze({
          ...window.PageAPI,
          store_get: key => window.__programStore('get', key),
          store_put: (key, value) => window.__programStore('put', key, value),
          store_drop: key => window.__programStore('drop', key),
        });
        Object.defineProperty(window, 'indexedDB', {
          get() {
            window.__programStore('indexedDB', new Error('indexedDB').stack);
            return undefined;
          },
        });
      });
    },
  };
}

test('with the program\'s store operations the draft is kept through them, never in IndexedDB', async () => {
  const store = programStore();
  await withPage(async ({ page, reload }) => {
    assert.equal(await page.textContent('#save-state'), 'Нова чернетка');
    await page.fill('#meta-city', 'Ірпінь');
    await settle(page);
    assert.equal(await page.textContent('#save-state'), 'Чернетку збережено');
    assert.equal(JSON.parse(store.files.get('current')).draft.meta.city, 'Ірпінь');

    await reload();
    assert.equal(await page.textContent('#save-state'), 'Чернетку відновлено');
    assert.equal(await page.inputValue('#meta-city'), 'Ірпінь');

    // A refused save is shown and changes nothing stored.
    store.refuse('на диску не залишилося місця');
    await page.fill('#meta-city', 'Буча');
    await settle(page);
    assert.equal(await page.textContent('#save-state'), 'Чернетку не збережено: на диску не залишилося місця');
    store.refuse(null);
    await reload();
    assert.equal(await page.inputValue('#meta-city'), 'Ірпінь');

    await page.click('#new-project');
    await page.click('#confirm-ok');
    await settle(page);
    await reload();
    assert.equal(await page.inputValue('#meta-city'), '');
    assert.deepEqual(store.touched, []);
  }, { prepare: context => store.prepare(context) });
});
