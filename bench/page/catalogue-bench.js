// A large catalogue (300 types × 20 attributes by default): how long the
// page takes to put it in place and be ready to edit, a keystroke, the
// draft save, collapse and expand all, an undo; then a restart with that
// draft stored. Run by hand (after `npm ci` in tests/page):
//   node bench/page/catalogue-bench.js                 headless Chromium
//   xvfb-run -a node bench/page/catalogue-bench.js --window build/tests/window/kartavel_window_driver
//                                                      the real window
// Options: --types N --attributes N --rounds N. Prints JSON, milliseconds.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

const args = process.argv.slice(2);
function option(name, fallback) {
  const at = args.indexOf('--' + name);
  return at >= 0 ? args[at + 1] : fallback;
}
const TYPES = Number(option('types', 300));
const ATTRIBUTES = Number(option('attributes', 20));
const ROUNDS = Number(option('rounds', 30));
const DRIVER = option('window', null);

// The measuring function as one line of script (the window driver reads lines).
const MEASURE = fs.readFileSync(path.join(__dirname, 'catalogue-measure.js'), 'utf8')
  .replace(/\/\*[\s\S]*?\*\//g, '').split('\n').map(line => line.trim()).join(' ');
const CALL = 'return (' + MEASURE.replace(/^async function measureCatalogue/, 'async function') +
  ')(' + TYPES + ', ' + ATTRIBUTES + ', ' + ROUNDS + ');';
// After a restart: when the page said it was ready, and when the first
// open card could be typed into.
const RESTART = 'while (!performance.getEntriesByName("kartavel-ready").length) await new Promise(r => setTimeout(r, 20)); ' +
  'const t = performance.getEntriesByName("kartavel-ready")[0]; ' +
  'document.getElementById("tab-catalogue").click(); ' +
  'while (!document.querySelector(".type-card .type-fields input")) await new Promise(r => requestAnimationFrame(r)); ' +
  'return { page_ready_ms: Math.round(t.startTime), first_card_editable_ms: Math.round(performance.now()), ' +
  'types: window.Kartavel.app.draft().types.length };';

async function inChromium() {
  const { openPage, settle } = require('../../tests/page/harness');
  const session = await openPage();
  try {
    const run = body => session.page.evaluate('(async () => { ' + body + ' })()');
    const result = await run(CALL);
    await settle(session.page);
    await session.reload();
    result.restart = await run(RESTART);
    return result;
  } finally {
    await session.close();
  }
}

// One run of the real window's driver in a private home; send(line) answers
// the driver's next line.
function startDriver(home, base) {
  const child = spawn(path.resolve(DRIVER), [base], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
      GSETTINGS_BACKEND: 'memory' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', line => { if (process.env.BENCH_DEBUG) console.error('driver:', line.slice(0, 200)); const next = waiting.shift(); if (next) next(line); });
  const nextLine = () => new Promise(resolve => waiting.push(resolve));
  return {
    loaded: nextLine(),
    send: line => { const answer = nextLine(); child.stdin.write(line + '\n'); return answer; },
    close: () => new Promise(resolve => { child.on('exit', resolve); child.stdin.write('!close\n'); }),
  };
}

async function inWindow() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-bench-home-'));
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-bench-base-'));
  const parse = line => {
    if (line.startsWith('throws')) throw new Error(line);
    return JSON.parse(line);
  };
  try {
    let driver = startDriver(home, base);
    await driver.loaded;
    const result = parse(await driver.send(CALL));
    await driver.close();
    driver = startDriver(home, base);
    await driver.loaded;
    result.restart = parse(await driver.send(RESTART));
    await driver.close();
    return result;
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(base, { recursive: true, force: true });
  }
}

(DRIVER ? inWindow() : inChromium()).then(result => {
  console.log(JSON.stringify({ engine: DRIVER ? 'real window (WebKitGTK)' : 'headless Chromium',
    types: TYPES, attributes: ATTRIBUTES, ...result }, null, 2));
}, error => {
  console.error(error);
  process.exit(1);
});
