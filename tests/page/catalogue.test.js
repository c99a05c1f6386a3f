// An attribute's declared length and listed values in the catalogue editor:
// edited, reordered, pasted, sent in the payload, taken back by undo; a
// long list built only when opened; older "CharacterString(N)" types split
// wherever a catalogue comes from; the document settings and the last
// check kept with the draft.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate } = require('./harness');

const card = page => page.locator('.type-card').first();

async function sentAttributes(page) {
  await generate(page, 'ok');
  return page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]).types[0].attributes);
}

async function pasteInto(locator, text) {
  await locator.focus();
  await locator.evaluate((node, copied) => {
    const data = new DataTransfer();
    data.setData('text/plain', copied);
    node.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

const codes = page => page.evaluate(() => window.Kartavel.app.draft().types[0].attributes[0].values.map(v => v.code));

test('listed values: added, typed, Enter to a new row, pasted, moved and removed; sent in order; undo takes each back', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await card(page).getByRole('button', { name: '+ Додати атрибут' }).click();
    await page.keyboard.type('клас');
    await card(page).getByRole('button', { name: /^Перелік значень атрибута «клас»/ }).click();
    await card(page).getByRole('button', { name: '+ Додати значення' }).click();
    await page.keyboard.type('01');
    await page.keyboard.press('Tab');
    await page.keyboard.type('Житлова');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Громадська');
    // Three rows from a spreadsheet, pasted into the second row's code; a fourth cell is left out.
    await pasteInto(card(page).getByLabel('Код, значення 2', { exact: true }),
      '02\tГромадська\tОб\'єкти обслуговування\r\n03\tВиробнича\t\tзайве\r\n04\tРекреаційна\t\r\n');
    assert.equal(await page.textContent('#catalogue-note'), 'Вставлено 3 рядки значень; клітинок поза трьома стовпцями пропущено: 1.');
    await card(page).getByLabel('Код, значення 3', { exact: true }).focus();
    await page.keyboard.press('Alt+ArrowUp');
    await page.keyboard.type('а');  // the caret went along with the value
    await card(page).getByRole('button', { name: 'Видалити значення (значення 1)' }).click();
    assert.equal(await page.textContent('.toast-text'), 'Видалено значення «01» атрибута «клас»');
    assert.equal(await card(page).locator('.values-toggle').textContent(), '3 значення');
    assert.deepEqual(await sentAttributes(page), [{ memberName: 'клас', values: [
      { code: '03а', label: 'Виробнича', definition: '' },
      { code: '02', label: 'Громадська', definition: 'Об\'єкти обслуговування' },
      { code: '04', label: 'Рекреаційна', definition: '' },
    ] }]);

    const undone = [['03а', '02', '04'], ['01', '03а', '02', '04'], ['01', '03', '02', '04'], ['01', '02', '03', '04'], ['01', '']];
    for (let i = 1; i < undone.length; i += 1) {
      await page.keyboard.press('Control+z');
      assert.deepEqual(await codes(page), undone[i]);
      assert.deepEqual(await card(page).locator('.values-row:not(.values-header) input[data-field="code"]')
        .evaluateAll(nodes => nodes.map(n => n.value)), undone[i], 'the list on screen follows');
    }

    // Escape in any cell closes the list and goes back to its button; Enter opens it again.
    await card(page).getByLabel('Значення, значення 2', { exact: true }).focus();
    await page.keyboard.press('Escape');
    assert.equal(await card(page).locator('.values-editor').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-expanded')), 'false');
    await page.keyboard.press('Enter');
    assert.equal(await card(page).locator('.values-editor').count(), 1);
  });
});

test('the length column takes digits only; a length typed into the type moves there', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    await card(page).getByRole('button', { name: '+ Додати атрибут' }).click();
    await card(page).getByRole('button', { name: '+ Додати атрибут' }).click();
    await card(page).getByLabel('Тип значення, рядок 1', { exact: true }).fill('CharacterString(50)');
    await card(page).getByLabel('Кратність, рядок 1', { exact: true }).focus();
    assert.equal(await card(page).getByLabel('Тип значення, рядок 1', { exact: true }).inputValue(), 'CharacterString');
    assert.equal(await card(page).getByLabel('Довжина, рядок 1', { exact: true }).inputValue(), '50');
    assert.equal(await page.textContent('#catalogue-note'), 'Довжину 50 записано в стовпець «Довжина».');
    const length2 = card(page).getByLabel('Довжина, рядок 2', { exact: true });
    await length2.focus();
    await page.keyboard.type('0x1 2a');
    assert.equal(await length2.inputValue(), '12');
    assert.deepEqual(await sentAttributes(page), [{ type: 'CharacterString', length: '50' }, { length: '12' }]);
  });
});

test('an attribute with 5 000 values makes no rows until opened, then only those near the view; undo keeps them', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(() => {
      const values = Array.from({ length: 5000 }, (_, i) => ({ code: String(i + 1), label: 'Значення ' + (i + 1), definition: '' }));
      window.Kartavel.app.applyDraft({ types: [{ code: 'T', attributes: [{ memberName: 'клас', values }] }] });
    });
    await page.click('#tab-catalogue');
    assert.equal(await card(page).locator('.values-toggle').textContent(), '5000 значень');
    assert.equal(await page.locator('.values-row').count(), 0);
    await card(page).locator('.values-toggle').click();
    // Rows are made by an observer once the list is laid out, a frame later.
    await page.locator('.values-row[data-value-index]').first().waitFor();
    const made = await page.locator('.values-row[data-value-index]').count();
    assert.ok(made > 0 && made <= 500, made + ' rows made');

    const first = card(page).getByLabel('Значення, значення 1', { exact: true });
    await first.evaluate(node => { node.marked = true; });
    await first.focus();
    await page.keyboard.type('!');
    await page.keyboard.press('Control+z');
    assert.equal(await first.inputValue(), 'Значення 1');
    assert.equal(await first.evaluate(node => node.marked === true && document.activeElement === node), true,
      'the same input, still focused');
  });
});

test('"CharacterString(N)" splits in a stored draft and in a project file; values, document settings and the last check are kept', async () => {
  await withPage(async ({ page }) => {
    const restored = await page.evaluate(() => {
      const K = window.Kartavel;
      const draft = K.model.restoreDraft({
        types: [{ code: 'T', attributes: [{ memberName: 'a', type: 'CharacterString(50)' },
          { memberName: 'b', type: 'CharacterString (8)', length: '12' }, { memberName: 'c', type: 'Real(10)' }] }],
        document: { on: true, version: '1.1' },
        check: { date: '2026-12-14', conforms: true, types_checked: 1, findings: 0, by_kind: {}, unmatched_types: 0,
          unmatched_layers: 0 },
      });
      const file = K.project.parseProject(JSON.stringify({ format: 'kartavel-project', version: 1, layers: [], payload: {
        types: [{ code: 'T', attributes: [{ memberName: 'a', type: 'CharacterString(80)', values: [{ code: 1, label: 'Так' }] }] }],
      } }));
      const pick = d => d.types[0].attributes.map(a => [a.type, a.length, a.values]);
      return { draft: pick(draft), document: [draft.document.on, draft.document.version],
        check: [draft.check.date, draft.check.conforms], project: pick(file.draft) };
    });
    assert.deepEqual(restored.draft, [['CharacterString', '50', []], ['CharacterString (8)', '12', []], ['Real(10)', '', []]]);
    assert.deepEqual(restored.project, [['CharacterString', '80', [{ code: '1', label: 'Так', definition: '' }]]]);
    assert.deepEqual(restored.document, [true, '1.1']);
    assert.deepEqual(restored.check, ['2026-12-14', true]);
  });
});

test('the payload takes `submission` from the document settings when they give one', async () => {
  await withPage(async ({ page }) => {
    const sent = await page.evaluate(() => {
      const K = window.Kartavel;
      const draft = K.model.restoreDraft({ meta: { city: 'Житомир' }, document: { on: false, version: '1.1' } });
      const without = K.model.buildPayload(draft);
      K.documentSettings = {
        restore: raw => raw,
        submission: (doc, forMetadata) => (doc.on || forMetadata ? { version: doc.version } : null),
      };
      return [without, K.model.buildPayload(draft), K.model.buildPayload(draft, { forMetadata: true })];
    });
    assert.deepEqual(sent, [{ meta: { city: 'Житомир' } }, { meta: { city: 'Житомир' } },
      { meta: { city: 'Житомир' }, submission: { version: '1.1' } }]);
  });
});

test('a project file whose lengths or listed values generate would refuse is refused before anything changes', async () => {
  const cases = [
    [{ length: 'п\'ятдесят' }, 'довжина не є цілим числом від 1 до 2147483647'],
    [{ length: 1.5 }, 'довжина не є цілим числом від 1 до 2147483647'],
    [{ length: '0' }, 'довжина не є цілим числом від 1 до 2147483647'],
    [{ length: '2147483648' }, 'довжина не є цілим числом від 1 до 2147483647'],
    [{ values: 'так' }, 'перелік значень (values) не є списком'],
    [{ values: [{ code: '1' }, 2] }, 'значення №2 не є об\'єктом'],
    [{ length: 50, values: [] }, null], [{ length: '050', values: null }, null], [{ length: 0, values: [{}] }, null],
  ];
  await withPage(async ({ page }) => {
    for (const [attr, fault] of cases) {
      const said = await page.evaluate(a => window.Kartavel.project.payloadFault({ types: [{ attributes: [a] }] }), attr);
      assert.equal(said, fault === null ? null : 'тип №1, атрибут №1: ' + fault, JSON.stringify(attr));
    }
  });
});
