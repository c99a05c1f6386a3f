// Runs measuring scripts inside the page: in headless Chromium through the
// page tests' harness, or in the real window through its test driver
// (build/tests/window/kartavel_window_driver), which reads one line of
// script at a time. Each step is a script body returning JSON; `restart`
// steps run after the page (or the app) was started again with what the
// earlier steps stored. `--page DIR` measures the page files in DIR (an
// older commit's resources/, say) instead of this tree's.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

// A measuring file's one function, called with args, as one line of script
// (the window driver reads lines). The file has block comments only.
function call(file, args) {
  const text = fs.readFileSync(path.join(__dirname, file), 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, '').split('\n').map(line => line.trim()).join(' ');
  return 'return (' + text.replace(/^async function \w+/, 'async function') + ')(' +
    args.map(a => JSON.stringify(a)).join(', ') + ');';
}

async function inChromium(steps, restart, page) {
  if (page) process.env.KARTAVEL_PAGE = path.resolve(page, 'Kartavel.html');
  const { openPage, settle } = require('../../tests/page/harness');
  const session = await openPage();
  try {
    const run = body => session.page.evaluate('(async () => { ' + body + ' })()');
    const results = [];
    for (const body of steps) results.push(await run(body));
    if (restart) {
      await settle(session.page);
      await session.reload();
      results.push(await run(restart));
    }
    return results;
  } finally {
    await session.close();
  }
}

// One run of the real window's driver in a private home; send(line) answers
// the driver's next line.
function startDriver(driver, home, base) {
  const child = spawn(path.resolve(driver), [base], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, 'data'), XDG_CACHE_HOME: path.join(home, 'cache'),
      GSETTINGS_BACKEND: 'memory' },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = readline.createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', line => {
    if (process.env.BENCH_DEBUG) console.error('driver:', line.slice(0, 200));
    const next = waiting.shift();
    if (next) next(line);
  });
  const nextLine = () => new Promise(resolve => waiting.push(resolve));
  return {
    loaded: nextLine(),
    send: line => { const answer = nextLine(); child.stdin.write(line + '\n'); return answer; },
    close: () => new Promise(resolve => { child.on('exit', resolve); child.stdin.write('!close\n'); }),
  };
}

async function inWindow(driverPath, steps, restart, page) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-bench-home-'));
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-bench-base-'));
  // The driver loads the page from its base folder when one is there.
  if (page) fs.cpSync(page, base, { recursive: true });
  const parse = line => {
    if (line.startsWith('throws')) throw new Error(line);
    return JSON.parse(line);
  };
  try {
    let driver = startDriver(driverPath, home, base);
    await driver.loaded;
    const results = [];
    for (const body of steps) results.push(parse(await driver.send(body)));
    await driver.close();
    if (restart) {
      driver = startDriver(driverPath, home, base);
      await driver.loaded;
      results.push(parse(await driver.send(restart)));
      await driver.close();
    }
    return results;
  } finally {
    fs.rmSync(home, { recursive: true, force: true });
    fs.rmSync(base, { recursive: true, force: true });
  }
}

// --name value from the command line, else fallback.
function option(name, fallback) {
  const args = process.argv.slice(2);
  const at = args.indexOf('--' + name);
  return at >= 0 ? args[at + 1] : fallback;
}

// Runs the steps where the command line says and prints the results.
function main(label, steps, restart, shape) {
  const driver = option('window', null);
  const page = option('page', null);
  (driver ? inWindow(driver, steps, restart, page) : inChromium(steps, restart, page)).then(results => {
    console.log(JSON.stringify({ engine: driver ? 'real window (WebKitGTK)' : 'headless Chromium', ...label, ...shape(results) },
      null, 2));
  }, error => {
    console.error(error);
    process.exit(1);
  });
}

module.exports = { call, option, main };
