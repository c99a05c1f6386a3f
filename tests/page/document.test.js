// The "Документ" tab: what it puts in the payload's "submission" (for
// generate only when its setting is on, for the metadata export always),
// the evidence of the last check, and the question before a document
// edited by hand is replaced.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { withPage, generate, settle } = require('./harness');

const LAYER = {
  path: '/data/roads.gpkg', filename: 'roads.gpkg', layer: 'roads', driver: 'GPKG', feature_count: 3,
  geometry_type: 'LineString', gm_type: 'GM_Curve', crs_name: 'УСК-2000', epsg: 5562, extent: [1, 2, 3, 4],
  extent_wgs84: [30.5, 50.2, 30.7, 50.4], encoding: 'UTF-8', fields: [], error: null,
};

// [rule, the document part (over an empty one), forMetadata, draft's meta and inspected, submission]
const RULES = [
  ['off: generate gets none, whatever is filled', { version: '1.1' }, false, {}, null],
  ['on with nothing filled: an empty object, the layout alone', { on: true }, false, {}, {}],
  ['off, for the metadata: the filled fields; keywords split at commas, semicolons and lines',
    { version: '1.1', keywords: 'генеральний план; зонування,\n межі ,' }, true, {},
    { version: '1.1', keywords: ['генеральний план', 'зонування', 'межі'] }],
  ['off, for the metadata, nothing filled: no key at all', {}, true, {}, null],
  ['blank texts, rows and groups are left out; a row keeps its filled cells',
    { on: true, version: '  ', approval_position: ' ', signatories: [{ position: ' ', name: '' }, { position: 'Директор', name: '' }],
      quality: [{ element: '', measure: '', level: '' }] }, false, {},
    { signatories: [{ position: 'Директор' }] }],
  ['a date that is no calendar day in ISO form is left out',
    { on: true, date: '2026-02-30', approval_date: '15.12.2026', extent_to: '2026-12-31' }, false, {},
    { temporal_extent: { to: '2026-12-31' } }],
  ['a vertical system alone brings the project\'s horizontal one',
    { on: true, vertical: 'Балтійська система висот 1977 р. (EPSG:5705)' }, false, { meta: { crs: 'УСК-2000 (EPSG:5562)' } },
    { reference_systems: { horizontal: 'УСК-2000 (EPSG:5562)', vertical: 'Балтійська система висот 1977 р. (EPSG:5705)' } }],
  ['… or the document\'s own when the project names none', { on: true, vertical: 'B' }, false, { meta: { crs: ' ' } },
    { reference_systems: { horizontal: 'УСК-2000 / LCS (EPSG:9821–9865)', vertical: 'B' } }],
  ['a maintenance frequency that is no known code is left out', { on: true, frequency: 'often', responsible: 'Відділ' },
    false, {}, { maintenance: { responsible: 'Відділ' } }],
  ['formats: the chosen ones in their order, then the typed ones; sources one a line',
    { on: true, formats: ['gpkg', 'gdb'], other_formats: 'Shapefile; DXF', frequency: 'asNeeded', sources: 'Топозйомка 1:2000\n\nКадастр' },
    false, {},
    { lineage: { sources: ['Топозйомка 1:2000', 'Кадастр'] }, maintenance: { frequency: 'asNeeded' },
      delivery: { formats: ['File Geodatabase (GDB)', 'GeoPackage (GPKG)', 'Shapefile', 'DXF'] } }],
  ['the metadata gets the inspected layers\' WGS 84 box when the BBOX holds no four numbers',
    {}, true, { meta: { bbox: 'межі міста' }, inspected: [LAYER, { ...LAYER, extent_wgs84: [30.2, 50.3, 30.6, 50.6] },
      { ...LAYER, extent_wgs84: [0, 0, 1, 1], error: 'не прочитано' }] },
    { bbox_wgs84: [30.2, 50.2, 30.7, 50.6] }],
  ['… and none when it does (a bracketed note aside)', { version: '2' }, true,
    { meta: { bbox: '30.2394, 50.2131, 30.8254, 50.5909 (WGS 84)' }, inspected: [LAYER] }, { version: '2' }],
  ['… and none for generate', { on: true }, false, { meta: { bbox: '' }, inspected: [LAYER] }, {}],
];

test('the submission rules: empty is absent, the setting gates generate, the box comes from the layers', async () => {
  await withPage(async ({ page }) => {
    const got = await page.evaluate(rules => rules.map(([, part, forMetadata, draft]) => {
      const S = window.Kartavel.documentSettings;
      const doc = S.restore({ ...S.empty(), ...part });
      return S.submission(doc, forMetadata, { meta: { crs: '', bbox: '', ...draft.meta }, inspected: draft.inspected || [] });
    }), RULES);
    RULES.forEach(([rule, , , , expected], i) => assert.deepEqual(got[i], expected, rule));

    // A damaged stored part comes back as far as it is sound.
    const restored = await page.evaluate(() => window.Kartavel.documentSettings.restore({
      on: 'yes', version: 5, place: 'Житомир', signatories: [null, { name: 'О. Коваль', extra: 1 }],
      formats: ['gdb', 'zip'], check: { conforms: true, date: 'вчора', findings: 0, unmatched_types: 0, unmatched_layers: 0 },
    }));
    assert.equal(restored.on, false);
    assert.equal(restored.version, '');
    assert.equal(restored.place, 'Житомир');
    assert.deepEqual(restored.signatories, [{ position: '', name: 'О. Коваль' }]);
    assert.deepEqual(restored.formats, ['gdb']);
    assert.equal(restored.check, null);
  });
});

const lastSent = (page, name) => page.evaluate(op => JSON.parse(window.__calls.filter(c => c.name === op).pop().args[0]), name);

test('the tab fills generate\'s payload when on, is kept with the draft, and always feeds the metadata export', async () => {
  await withPage(async ({ page, reload }) => {
    await page.fill('#meta-city', 'Житомир');
    await page.click('#tab-document');
    await page.check('#doc-on');
    await page.fill('#doc-approval-position', 'Міський голова');
    await page.fill('#doc-approval-name', 'І. Петренко');
    await page.fill('#doc-approval-date', '2026-12-20');
    await page.click('#doc-signatories-add');
    await page.getByLabel('Посада (підпис 1)').fill('Головний архітектор проєкту');
    await page.getByLabel('Ім\'я та прізвище (підпис 1)').fill('О. Коваль');
    await page.click('#doc-signatories-add');
    await page.click('#doc-quality-add');
    await page.getByLabel('Елемент якості (елемент якості 1)').fill('Повнота: пропуски');
    await page.getByLabel('Допустимий рівень (елемент якості 1)').fill('0');
    await page.fill('#doc-place', 'Житомир');
    await page.fill('#doc-year', '2026');
    await page.fill('#doc-extent-from', '2026-01-01');
    await page.selectOption('#doc-frequency', 'annually');
    await page.check('[data-format="geojson"]');
    await page.fill('#doc-abstract', 'Генеральний план міста Житомира.');
    // The empty second signatory row is removed again.
    await page.getByRole('button', { name: 'Прибрати: підпис 2' }).click();
    const expected = {
      temporal_extent: { from: '2026-01-01' }, place: 'Житомир', year: '2026',
      approval: { position: 'Міський голова', name: 'І. Петренко', date: '2026-12-20' },
      signatories: [{ position: 'Головний архітектор проєкту', name: 'О. Коваль' }],
      quality: { elements: [{ element: 'Повнота: пропуски', level: '0' }] },
      maintenance: { frequency: 'annually' }, delivery: { formats: ['GeoJSON'] },
      abstract: 'Генеральний план міста Житомира.',
    };
    assert.equal(await page.isVisible('#document-mode'), true);
    await generate(page, 'ok');
    assert.deepEqual((await lastSent(page, 'generate')).submission, expected);

    await settle(page);
    await reload();
    await page.click('#tab-document');
    assert.equal(await page.inputValue('#doc-approval-date'), '2026-12-20');
    assert.equal(await page.getByLabel('Ім\'я та прізвище (підпис 1)').inputValue(), 'О. Коваль');
    assert.equal(await page.isChecked('[data-format="geojson"]'), true);

    await page.uncheck('#doc-on');
    assert.equal(await page.isVisible('#document-mode'), false);
    await generate(page, 'ok');
    assert.equal('submission' in await lastSent(page, 'generate'), false);

    await page.evaluate(() => { window.__stub.export_metadata = 'ok:/tmp/output/Метадані_Житомир.xml'; });
    await page.click('#export-metadata');
    await page.waitForSelector('.result-ok >> text=Метадані ISO 19115 записано');
    const sent = await lastSent(page, 'export_metadata');
    assert.equal(sent.meta.city, 'Житомир');
    assert.deepEqual(sent.submission, expected);
    assert.equal(await page.textContent('#result-path'), '/tmp/output/Метадані_Житомир.xml');
    await page.click('#open-document');
    await page.waitForFunction(() => window.__calls.some(c => c.name === 'open_file'));

    await page.evaluate(() => { window.__stub.export_metadata = 'error:Немає назви набору даних'; });
    await page.click('#export-metadata');
    await page.waitForSelector('.result-error');
    assert.equal(await page.textContent('#result .result-text'), 'Метадані не записано. Немає назви набору даних');
  });
});

const EDITED = '{"exists":true,"edited":true}';
const COPY = '/home/user/Документи/Kartavel/Специфікація_Житомир (змінено 2026-12-15 10-30).docx';

// [case, document_state's answer, the button pressed (null: no question), keep_edited_copy's answer,
//  generate called, the result's text]
const QUESTION = [
  ['an unedited document is replaced without a question', '{"exists":true,"edited":false}', null, null, true,
    /^Специфікацію сформовано/],
  ['a missing one too', '{"exists":false,"edited":false}', null, null, true, /^Специфікацію сформовано/],
  ['"Скасувати" writes nothing', EDITED, 'Скасувати', null, false, null],
  ['"Замінити" replaces it', EDITED, 'Замінити', null, true, /^Специфікацію сформовано: \/tmp\/out\.docx/],
  ['"Зберегти копію і замінити" keeps the copy first and names it', EDITED, 'Зберегти копію і замінити',
    JSON.stringify({ path: COPY }), true,
    /Змінений документ збережено як «Специфікація_Житомир \(змінено 2026-12-15 10-30\)\.docx»\.$/],
  ['a copy that fails stops generate and says why', EDITED, 'Зберегти копію і замінити',
    '{"error":"Немає місця на диску."}', false, /^Документ не сформовано: копію зміненого документа не збережено\. Немає місця на диску\.$/],
  ['a state the app cannot tell is asked about too', '{"error":"Немає доступу до файлу."}', 'Замінити', null, true,
    /^Специфікацію сформовано/],
];

test('a document edited by hand is replaced only as the planner answers', async () => {
  await withPage(async ({ page }) => {
    await page.fill('#meta-city', 'Житомир');
    for (const [name, state, button, copy, generated, result] of QUESTION) {
      await page.evaluate(([s, c]) => {
        window.__calls = [];
        window.__stub.document_state = s;
        window.__stub.keep_edited_copy = c || '{"error":"не мало бути викликано"}';
        document.getElementById('result').hidden = true;
      }, [state, copy]);
      await page.click('#generate');
      if (button) {
        await page.waitForSelector('#confirm-dialog[open]');
        if (!state.includes('error')) {
          assert.equal(await page.textContent('#confirm-text'),
            'Документ «Специфікація_Житомир.docx» змінено після формування.\nНовий документ замінить його разом з цими змінами, якщо не зберегти копію.', name);
        }
        await page.locator('#confirm-dialog').getByRole('button', { name: button, exact: true }).click();
      }
      if (result) await page.waitForSelector('#result:not([hidden])');
      await page.waitForFunction(() => !document.body.classList.contains('busy'));
      const calls = await page.evaluate(() => window.__calls.map(c => [c.name, c.args[0]]));
      const path = '/home/user/Документи/Kartavel/Специфікація_Житомир.docx';
      assert.deepEqual(calls.find(c => c[0] === 'document_state'), ['document_state', path], name);
      assert.deepEqual(calls.filter(c => c[0] === 'keep_edited_copy'), copy ? [['keep_edited_copy', path]] : [], name);
      assert.equal(calls.some(c => c[0] === 'generate'), generated, name);
      if (copy && generated) {
        assert.ok(calls.findIndex(c => c[0] === 'keep_edited_copy') < calls.findIndex(c => c[0] === 'generate'), name);
      }
      if (result) assert.match(await page.textContent('#result .result-text'), result, name);
      else assert.equal(await page.isVisible('#result'), false, name);
    }
  });
});

const REPORT = {
  types_checked: 2, conforms: false, by_kind: { geometry: 1 },
  unmatched_types: ['мости'], unmatched_layers: [{ path: '/data/roads.gpkg', layer: 'опори' }, { path: '/data/b.gpkg', layer: 'b' }],
  findings: [{ type: 'дороги', path: '/data/roads.gpkg', layer: 'roads', kind: 'geometry', attribute: null,
    message: 'Геометрія шару — Point, а в каталозі — GM_Curve.', count: null, feature_ids: [] }],
};

test('the last check\'s result goes into the quality part only when a check has run', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-document');
    assert.equal(await page.isDisabled('#doc-check-add'), true);
    assert.equal(await page.textContent('#doc-check-hint'), 'Перевірки ще не було: запустіть її на вкладці «Перевірка».');

    await page.evaluate(([layers, report]) => {
      window.__stub.inspect_layers = layers;
      window.__stub.check_layers = report;
    }, [JSON.stringify([LAYER]), JSON.stringify(REPORT)]);
    await page.click('#tab-layers');
    await page.click('#inspect-layers');
    await page.waitForSelector('#inspect-body tr');
    await page.click('#tab-check');
    await page.click('#check-run');
    await page.waitForSelector('#check-result:not([hidden])');

    await page.click('#tab-document');
    await page.check('#doc-on');
    await page.click('#doc-check-add');
    const today = await page.evaluate(() => {
      const d = new Date();
      return [d.getFullYear(), String(d.getMonth() + 1).padStart(2, '0'), String(d.getDate()).padStart(2, '0')];
    });
    assert.equal(await page.textContent('#doc-check-shown'),
      'Перевірка набору за каталогом від ' + today.slice().reverse().join('.') + ': 1 зауваження, 1 тип без шару, 2 шари без типу.');
    await generate(page, 'ok');
    assert.deepEqual((await lastSent(page, 'generate')).submission, {
      quality: { check: { date: today.join('-'), conforms: false, findings: 1, unmatched_types: 1, unmatched_layers: 2 } },
    });

    await page.click('#doc-check-remove');
    assert.equal(await page.isVisible('#doc-check-shown'), false);
    await generate(page, 'ok');
    assert.deepEqual((await lastSent(page, 'generate')).submission, {});
  });
});
