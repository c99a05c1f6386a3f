// The catalogue and spreadsheets: CSV export and import (lengths and listed
// values included), and rows pasted from a spreadsheet into attribute rows
// and into a list of values.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { withPage, generate } = require('./harness');

// Texts a spreadsheet file must carry through unchanged.
const CATALOGUE = {
  meta: { city: 'Біла Церква' },
  types: [
    {
      code: 'BLD', designation: 'Будівлі; споруди', typeName: 'Building', geometry_type: 'GM_MultiSurface',
      uml_package: 'Забудова', dataset: 'buildings', dataset_alias: 'Будівлі, «основні»',
      attributes: [
        { memberName: 'назва', type: 'CharacterString', length: '120', cardinality: '1', designation: 'Назва "офіційна"\nабо народна', values: [] },
        { memberName: '', type: '', length: '', cardinality: '', designation: '', values: [] },
        { memberName: 'поверхи', type: 'Integer', length: '', cardinality: '0..1', designation: '=1+1 — не формула', values: [] },
        { memberName: ' відступ ', type: 'Real', length: '', cardinality: '0..*', designation: "'+380 — теж ні", values: [] },
        { memberName: 'статус', type: 'CharacterString', length: '2', cardinality: '1', designation: '', values: [
          { code: '01', label: 'Існуюча', definition: '' },
          { code: '02', label: 'Проєктна; "нова"', definition: 'Заплановано\nпроєктом' },
          { code: '', label: '', definition: '' },
        ] },
      ],
    },
    { code: 'EMPTY', designation: 'Тип без атрибутів', typeName: '', geometry_type: '', uml_package: '', dataset: '', dataset_alias: '', attributes: [] },
    {
      code: 'RD', designation: 'Дороги\r\nі вулиці', typeName: '', geometry_type: 'GM_Curve', uml_package: '', dataset: '', dataset_alias: '',
      attributes: [{ memberName: 'клас', type: 'CodeList', length: '', cardinality: '1', designation: '', values: [] }],
    },
  ],
};

function content(draft) {
  return draft.types.map(({ id, collapsed, attributes, ...type }) =>
    ({ ...type, attributes: attributes.map(({ id: attrId, ...attr }) => attr) }));
}

const draftContent = page => page.evaluate(() => window.Kartavel.app.draft()).then(content);

function tempFile(name, bytes) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-csv-'));
  const file = path.join(dir, name);
  fs.writeFileSync(file, bytes);
  return file;
}

async function importFile(page, file) {
  await page.click('#tab-catalogue');
  await page.setInputFiles('#csv-file', file);
}

test('CSV export opens as a spreadsheet would want it and imports back to the same catalogue', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(raw => window.Kartavel.app.applyDraft(raw), CATALOGUE);
    await page.click('#tab-catalogue');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv-export')]);
    assert.equal(download.suggestedFilename(), 'Каталог_Біла_Церква.csv');
    const bytes = fs.readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'UTF-8 byte order mark');
    const lines = bytes.toString('utf8').slice(1).split('\r\n');
    assert.equal(lines[0], 'Код типу;Назва типу;typeName;Геометрія;UML-пакет;Набір даних (dataset);' +
      'Атрибут (memberName);Тип значення;Кратність;Визначення;Псевдонім набору (dataset_alias);' +
      'Довжина;Код значення;Значення;Визначення значення');
    assert.equal(lines[1], 'BLD;"Будівлі; споруди";Building;GM_MultiSurface;Забудова;buildings;' +
      'назва;CharacterString;1;"Назва ""офіційна""\nабо народна";"Будівлі, «основні»";120;;;');
    // A cell a spreadsheet would run as a formula starts with an apostrophe.
    assert.ok(lines[3].endsWith(';поверхи;Integer;0..1;\'=1+1 — не формула;"Будівлі, «основні»";;;;'), lines[3]);
    assert.ok(lines[4].endsWith(';" відступ ";Real;0..*;\'\'+380 — теж ні;"Будівлі, «основні»";;;;'), lines[4]);
    // A row per listed value, the attribute's cells repeated; the empty value has none.
    assert.ok(lines[5].endsWith(';статус;CharacterString;1;;"Будівлі, «основні»";2;01;Існуюча;'), lines[5]);
    assert.ok(lines[6].endsWith(';статус;CharacterString;1;;"Будівлі, «основні»";2;02;"Проєктна; ""нова""";"Заплановано\nпроєктом"'), lines[6]);
    assert.equal(lines[7], 'EMPTY;Тип без атрибутів;;;;;;;;;;;;;', 'a type without attributes is one row with empty attribute cells');

    await page.evaluate(() => window.Kartavel.app.applyDraft(null));
    const file = tempFile('каталог.csv', bytes);
    await importFile(page, file);
    await page.waitForFunction(() => window.Kartavel.app.draft().types.length === 3);
    const expected = content(CATALOGUE);
    expected[2].designation = 'Дороги\nі вулиці';  // CR LF inside a cell reads back as one line break
    expected[0].attributes[4].values.pop();  // a wholly empty value has no row to come back from
    assert.deepEqual(await draftContent(page), expected);
    assert.match(await page.textContent('#toast'), /^Каталог замінено: 3 типи, 6 атрибутів, 2 значення · Скасувати$/);

    // A file a spreadsheet saved with commas, from before the alias column,
    // reads too: rows as before, and a length written into the type comes apart.
    const comma = '\ufeffКод типу,Назва типу,typeName,Геометрія,UML-пакет,Набір даних (dataset),' +
      'Атрибут (memberName),Тип значення,Кратність,Визначення\r\nA,"Тип, один",,,,,x,CharacterString(50),,\r\n' +
      'A,"Тип, один",,,,,y,,,\r\nA,"Тип, один",,,,,y,,,\r\n';
    await importFile(page, tempFile('comma.csv', comma));
    await page.waitForFunction(() => window.Kartavel.app.draft().types.length === 1);
    const [only] = await draftContent(page);
    assert.equal(only.designation, 'Тип, один');
    assert.deepEqual(only.attributes.map(a => [a.memberName, a.type, a.length]),
      [['x', 'CharacterString', '50'], ['y', '', ''], ['y', '', '']]);
  });
});

const HEADER = 'Код типу;Назва типу;typeName;Геометрія;UML-пакет;Набір даних (dataset);' +
  'Атрибут (memberName);Тип значення;Кратність;Визначення\r\n';
const ROW = 'T;Тип;;;;;a;;;\r\n';
const WIDE_HEADER = HEADER.replace('\r\n', ';Псевдонім набору (dataset_alias);Довжина;Код значення;Значення;Визначення значення\r\n');

const BAD_FILES = [
  ['rows with too few or too many cells, each by its line', HEADER + ROW + 'T;Тип;;;\r\n' + ROW + 'T;Тип;;;;;a;;;;;\r\n',
    ['Рядок 3: 5 клітинок замість 10.', 'Рядок 5: 12 клітинок замість 10.']],
  ['a quoted line break counts its lines', HEADER + 'T;"два\nрядки";;;;;a;;;\r\nT;x\r\n', ['Рядок 4: 2 клітинки замість 10.']],
  ['a quote left open', HEADER + ROW + 'T;"Тип;;;;;a;;;\r\n' + ROW, ['Рядок 3: лапки, відкриті тут, не закрито до кінця файлу.']],
  ['text after a closing quote', HEADER + 'T;"Тип"x;;;;;a;;;\r\n', ['Рядок 2: після лапок, що закривають клітинку, іде «x».']],
  ['not a catalogue', 'name,type\r\nx,y\r\n', [/^Рядок 1: це не каталог — очікується заголовок «Код типу;/]],
  ['a header and nothing else', HEADER, ['У файлі немає жодного рядка каталогу під заголовком.']],
  ['a length that is not a whole number', WIDE_HEADER + 'T;Тип;;;;;a;;;;;5 см;;;\r\n', ['Рядок 2: довжина «5 см» не є цілим числом від 1 до 2147483647.']],
  ['rows of one attribute\'s values that describe it two ways', WIDE_HEADER + 'T;Тип;;;;;клас;;1;;;;01;Житлова;\r\n' +
    'T;Тип;;;;;клас;;0..1;;;;02;Громадська;\r\n', ['Рядок 3: атрибут «клас» описано не так, як у рядку вище; ' +
    'у рядках значень одного атрибута його клітинки мають бути однакові.']],
  ['a file saved in the old Cyrillic code page', Buffer.concat([Buffer.from(HEADER + ROW), Buffer.from([0xd2, 0xe8, 0xef, 0x3b])]),
    ['Рядок 3: текст не в кодуванні UTF-8. Збережіть таблицю як «CSV UTF-8» і спробуйте ще раз.']],
];

test('a CSV file with bad rows names their lines and changes nothing', async () => {
  await withPage(async ({ page }) => {
    await page.evaluate(raw => window.Kartavel.app.applyDraft(raw), CATALOGUE);
    const before = await draftContent(page);
    for (const [name, text, messages] of BAD_FILES) {
      await importFile(page, tempFile('bad.csv', text));
      await page.waitForSelector('#csv-error:not([hidden])');
      // One message stands after the heading; several make a list.
      const heading = 'Каталог не імпортовано, нічого не змінилося. ';
      const shown = messages.length === 1
        ? [(await page.textContent('#csv-error')).replace(heading, '')]
        : await page.locator('#csv-error li').allTextContents();
      assert.ok((await page.textContent('#csv-error')).startsWith(heading), name);
      assert.equal(shown.length, messages.length, name);
      messages.forEach((message, i) => (typeof message === 'string' ? assert.equal : assert.match)(shown[i], message, name));
      assert.deepEqual(await draftContent(page), before, name);
      await page.evaluate(() => { document.getElementById('csv-error').hidden = true; });
    }
  });
});

test('five rows pasted from a spreadsheet fill five attribute rows, as one step', async () => {
  await withPage(async ({ page }) => {
    await page.click('#tab-catalogue');
    await page.click('#add-type');
    const card = page.locator('.type-card').first();
    await card.getByRole('button', { name: '+ Додати атрибут' }).click();
    await card.getByRole('button', { name: '+ Додати атрибут' }).click();
    await card.getByLabel('Атрибут, рядок 2', { exact: true }).fill('старий');
    // As a spreadsheet copies: tabs between cells, a cell with a line break quoted, a line break at the end;
    // the columns as the table shows them, a length in its own or written into the type.
    const copied = 'id\tInteger\t\t1\tІдентифікатор\r\nназва\tCharacterString\t120\t1\t"Назва ""повна""\nабо скорочена"\r\n' +
      'поверхи\tInteger\t\t0..1\t\r\nплоща\tArea\t\t0..1\tПлоща забудови\r\nадреса\tCharacterString(250)\t\t0..*\tАдреса; кілька\r\n';
    await card.getByLabel('Атрибут, рядок 2', { exact: true }).focus();
    await page.evaluate(text => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, copied);
    assert.equal(await page.textContent('#catalogue-note'), 'Вставлено 5 рядків.');
    await generate(page, 'ok');
    const sent = await page.evaluate(() => JSON.parse(window.__calls.filter(c => c.name === 'generate').pop().args[0]));
    assert.deepEqual(sent.types[0].attributes, [
      {},
      { memberName: 'id', type: 'Integer', cardinality: '1', designation: 'Ідентифікатор' },
      { memberName: 'назва', type: 'CharacterString', length: '120', cardinality: '1', designation: 'Назва "повна"\nабо скорочена' },
      { memberName: 'поверхи', type: 'Integer', cardinality: '0..1' },
      { memberName: 'площа', type: 'Area', cardinality: '0..1', designation: 'Площа забудови' },
      { memberName: 'адреса', type: 'CharacterString', length: '250', cardinality: '0..*', designation: 'Адреса; кілька' },
    ]);
    await page.keyboard.press('Control+z');
    assert.equal(await card.getByLabel('Атрибут, рядок 2', { exact: true }).inputValue(), 'старий');
    assert.equal(await card.locator('.attrs tbody tr').count(), 2);
  });
});

// The app's own save operation, when it has one, takes the text instead of a download.
function addSaveOperation() {
  const api = window.PageAPI;
  window.PageAPI = Object.freeze({
    ...api,
    save_csv: (text, name) => {
      window.__calls.push({ name: 'save_csv', args: [text, name] });
      return Promise.resolve(window.__stub.save_csv);
    },
  });
}

test('CSV export through the app\'s save operation: saved, cancelled or refused', async () => {
  await withPage(async ({ page, reload }) => {
    await page.context().addInitScript(addSaveOperation);
    await reload();
    await page.evaluate(raw => window.Kartavel.app.applyDraft(raw), CATALOGUE);
    await page.click('#tab-catalogue');
    const answers = [
      [{ path: '/home/planner/Каталог_Біла_Церква.csv' }, '#catalogue-note', 'Каталог збережено: /home/planner/Каталог_Біла_Церква.csv'],
      [{ cancelled: true }, '#catalogue-note', ''],
      [{ error: 'Немає доступу до теки' }, '#csv-error', 'Каталог не збережено. Немає доступу до теки'],
    ];
    for (const [answer, where, text] of answers) {
      await page.evaluate(value => { window.__stub.save_csv = value; }, JSON.stringify(answer));
      await page.click('#csv-export');
      for (let wait = 0; wait < 100 && await page.textContent(where) !== text; wait += 1) await page.waitForTimeout(50);
      assert.equal(await page.textContent(where), text);
    }
    assert.equal(await page.evaluate(() => window.__calls.filter(c => c.name === 'save_csv').length), answers.length);
    const [text, name] = await page.evaluate(() => window.__calls.find(c => c.name === 'save_csv').args);
    assert.equal(name, 'Каталог_Біла_Церква.csv');
    assert.ok(text.startsWith('\ufeffКод типу;'));
    assert.equal(text, await page.evaluate(() => window.Kartavel.csv.exportText(window.Kartavel.app.draft().types)));
  });
});
