// The draft is kept across reloads and cleared only after a confirmation.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, settle } = require('./harness');

const LAYER = [{ code: 'зони', filename: 'зони.geojson', size_kb: 2.0, feat_count: 6, geom_type: 'Polygon',
  crs: 'EPSG:5562', attrs: ['zone'], error: null }];

test('the draft survives a reload and "new project" clears it after confirming', async () => {
  await withPage(async ({ page, reload }) => {
    await page.fill('#meta-city', 'Ірпінь');
    await page.fill('#meta-customer', 'Ірпінська міська рада');
    await page.evaluate(text => { window.__stub.import_geojson = text; }, JSON.stringify(LAYER));
    await page.click('#tab-layers');
    await page.click('#import-layers');
    await page.click('#layers-to-types');
    await page.click('#tab-catalogue');
    const card = page.locator('.type-card').first();
    await card.getByLabel('Назва типу', { exact: true }).fill('Функціональні зони');
    await card.getByRole('button', { name: '+ Додати атрибут' }).click();
    await card.getByLabel('Кратність, рядок 2', { exact: true }).fill('0..*');
    await card.locator('.type-toggle').click();
    await settle(page);

    await reload();
    assert.equal(await page.inputValue('#meta-city'), 'Ірпінь');
    assert.equal(await page.inputValue('#meta-customer'), 'Ірпінська міська рада');
    assert.equal(await page.textContent('#count-layers'), '1');
    await page.click('#tab-catalogue');
    assert.equal(await page.textContent('.type-title'), 'Функціональні зони');
    assert.equal(await page.getAttribute('.type-toggle', 'aria-expanded'), 'false', 'collapse is kept too');
    await page.click('.type-toggle');
    assert.equal(await page.inputValue('.type-card input[aria-label="Кратність, рядок 2"]'), '0..*');

    // Cancel keeps everything; accepting clears, and the cleared state is what comes back.
    await page.click('#new-project');
    await page.click('#confirm-cancel');
    assert.equal(await page.inputValue('#meta-city'), 'Ірпінь');
    await page.click('#new-project');
    await page.click('#confirm-ok');
    assert.equal(await page.inputValue('#meta-city'), '');
    assert.equal(await page.textContent('#count-types'), '0');
    await settle(page);
    await reload();
    assert.equal(await page.inputValue('#meta-city'), '');
    assert.equal(await page.textContent('#count-types'), '0');
    assert.equal(await page.textContent('#count-layers'), '0');
  });
});

test('find by name hides the other types', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    for (const name of ['Будівлі', 'Дороги', 'Будівельні майданчики']) {
      await page.click('#add-type');
      await page.locator('.type-card').last().getByLabel('Назва типу', { exact: true }).fill(name);
    }
    await page.fill('#type-filter', 'будів');
    assert.deepEqual(await page.locator('.type-card:visible .type-title').allTextContents(), ['Будівлі', 'Будівельні майданчики']);
    await page.fill('#type-filter', 'склад');
    assert.equal(await page.isVisible('#types-nomatch'), true);
  });
});

// Stands in for a primary database file the engine cannot open, while the
// page's localStorage says so; the reserve database opens as usual.
function failPrimaryWhenAsked() {
  const open = IDBFactory.prototype.open;
  IDBFactory.prototype.open = function (name, version) {
    if (name !== 'kartavel' || !localStorage.getItem('fail-primary')) return open.call(this, name, version);
    const request = { error: new DOMException('Unable to establish IDB database file', 'UnknownError') };
    setTimeout(() => request.onerror && request.onerror());
    return request;
  };
}

test('a primary database that cannot be opened: the draft goes to the reserve, the newest comes back, "new project" clears both', async () => {
  await withPage(async ({ page, reload }) => {
    await page.context().addInitScript(failPrimaryWhenAsked);
    const failPrimary = on => page.evaluate(value => {
      if (value) localStorage.setItem('fail-primary', '1');
      else localStorage.removeItem('fail-primary');
    }, on);
    const state = () => page.textContent('#save-state');

    await page.fill('#meta-city', 'Ірпінь');  // kept in the primary
    await settle(page);
    await failPrimary(true);
    await reload();
    assert.equal(await state(), 'Чернетку не збережено: Unable to establish IDB database file');
    await page.fill('#meta-city', 'Буча');
    await settle(page);
    assert.equal(await state(), 'Чернетку збережено');
    await reload();
    assert.equal(await state(), 'Чернетку відновлено');
    assert.equal(await page.inputValue('#meta-city'), 'Буча');

    // Both open again: the newer draft, the reserve's, wins over the primary's.
    await failPrimary(false);
    await reload();
    assert.equal(await page.inputValue('#meta-city'), 'Буча');

    await page.click('#new-project');
    await page.click('#confirm-ok');
    await settle(page);
    for (const broken of [false, true]) {
      await failPrimary(broken);
      await reload();
      assert.equal(await page.inputValue('#meta-city'), '', broken ? 'reserve cleared' : 'primary cleared');
    }
  });
});

test('the save state stays in sight in a window 900 pixels wide', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Ірпінь');
    await settle(page);
    const box = await page.locator('#save-state').boundingBox();
    assert.ok(await page.isVisible('#save-state'));
    assert.equal(await page.textContent('#save-state'), 'Чернетку збережено');
    assert.ok(box.x >= 0 && box.x + box.width <= 900, JSON.stringify(box));
  }, { viewport: { width: 900, height: 700 } });
});
