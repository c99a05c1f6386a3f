// The grey texts of the empty project form are what the document holds
// when those fields stay empty: the writer itself is asked, through specgen.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { withPage } = require('./harness');

const SPECGEN = process.env.KARTAVEL_SPECGEN || path.resolve(__dirname, '..', '..', 'build', 'tools', 'specgen');

// The text of every paragraph (table cells included) of the document that {} gives.
function paragraphsForEmptyPayload() {
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-fallback-'));
  try {
    const answer = execFileSync(SPECGEN, [base], { input: '{}', encoding: 'utf8' }).trim();
    assert.match(answer, /^ok:/, 'specgen on {}');
    const xml = execFileSync('python3', ['-c',
      'import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("word/document.xml").decode("utf-8"))',
      answer.slice(3)], { encoding: 'utf8' });
    const unescape = text => text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
      .replace(/&apos;/g, "'").replace(/&amp;/g, '&');
    return (xml.match(/<w:p[ >][\s\S]*?<\/w:p>/g) || []).map(p =>
      unescape((p.match(/<w:t(?: [^>]*)?>[^<]*<\/w:t>/g) || []).map(t => t.replace(/<[^>]+>/g, '')).join('')));
  } finally {
    fs.rmSync(base, { recursive: true, force: true });
  }
}

test('each placeholder of the project form is a text the document writes for an empty field', async () => {
  const paragraphs = paragraphsForEmptyPayload();
  await withPage(async ({ page }) => {
    const shown = await page.$$eval('[data-meta]', inputs => inputs.map(i => [i.getAttribute('data-meta'), i.placeholder]));
    assert.equal(shown.length, 7);
    for (const [key, placeholder] of shown) {
      assert.notEqual(placeholder, '', key);
      assert.ok(paragraphs.includes(placeholder), key + ': «' + placeholder + '» is not in the document');
    }
  });
});
