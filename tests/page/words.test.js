// Every counted word reads the same on the page (Intl.PluralRules) and in
// the program's documents (ICU): build/tools/words prints the program's
// forms for 0..200, and the page must give the very same texts.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { withPage } = require('./harness');

const WORDS = process.env.KARTAVEL_WORDS || path.resolve(__dirname, '..', '..', 'build', 'tools', 'words');

test('the page and the program count every word alike from 0 to 200', async () => {
  const program = JSON.parse(execFileSync(WORDS, { encoding: 'utf8' }));
  await withPage(async ({ page }) => {
    const shown = await page.evaluate(() => {
      const out = {};
      for (const key of Object.keys(window.Kartavel.WORDS.counted)) {
        out[key] = [];
        for (let n = 0; n <= 200; n += 1) out[key].push(window.Kartavel.words.count(n, key));
      }
      return out;
    });
    assert.deepEqual(Object.keys(shown), Object.keys(program));
    for (const key of Object.keys(program)) assert.deepEqual(shown[key], program[key], key);
    assert.equal(await page.evaluate(() => window.Kartavel.words.count(364, 'value')), '364 значення');
  });
});
