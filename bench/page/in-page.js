// Runs measuring scripts inside the page: in headless Chromium through the
// page tests' harness, or in the real window through its test driver
// (build/tests/window/kartavel_window_driver), which reads one line of
// script at a time. Each step is a script body returning JSON; `restart`
// steps run after the page (or the app) was started again with what the
// earlier steps stored. `--page DIR` measures the page files in DIR (an
// older commit's resources/, say) instead of this tree's. A step that
// answers an object also gets `cpu_ms`: the processor time the page's
// process used meanwhile, which a machine busy with other work inflates far
// less than the wall-clock times.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');
const { spawn } = require('node:child_process');

// A file's text as one line of script (the window driver reads lines); the
// file has block comments only.
function oneLine(file) {
  return fs.readFileSync(path.join(__dirname, file), 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, '').split('\n').map(line => line.trim()).join(' ');
}

// A measuring file's one function, called with the helpers of measuring.js
// and then args, as one line of script.
function call(file, args) {
  return 'const helpers = (' + oneLine('measuring.js') + ')(); ' +
    'return (' + oneLine(file).replace(/^async function \w+/, 'async function') + ')(' +
    ['helpers', ...args.map(a => JSON.stringify(a))].join(', ') + ');';
}

async function inChromium(steps, restart, page) {
  if (page) process.env.KARTAVEL_PAGE = path.resolve(page, 'Kartavel.html');
  const { openPage, settle } = require('../../tests/page/harness');
  const session = await openPage();
  try {
    const cdp = await session.page.context().newCDPSession(session.page);
    await cdp.send('Performance.enable');
    const cpu = async () => (await cdp.send('Performance.getMetrics')).metrics.find(m => m.name === 'ProcessTime').value * 1000;
    const run = body => session.page.evaluate('(async () => { ' + body + ' })()');
    const results = [];
    for (const body of steps) results.push(await withCpu(cpu, () => run(body)));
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

async function withCpu(cpu, work) {
  const before = await cpu();
  const result = await work();
  const used = (await cpu()) - before;
  if (result && typeof result === 'object' && !Array.isArray(result)) result.cpu_ms = Math.round(used);
  return result;
}

// Processor time (ms) of the web processes below a process: /proc's utime
// and stime, in ticks of 10 ms.
function webProcessCpu(rootPid) {
  const stats = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const text = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const close = text.lastIndexOf(')');
      const fields = text.slice(close + 2).split(' ');
      stats.push({ pid: Number(entry), comm: text.slice(text.indexOf('(') + 1, close), ppid: Number(fields[1]),
        ticks: Number(fields[11]) + Number(fields[12]) });
    } catch (e) {
      // gone meanwhile
    }
  }
  const byPid = new Map(stats.map(s => [s.pid, s]));
  const below = s => { for (let p = s.ppid; p > 1; p = byPid.has(p) ? byPid.get(p).ppid : 0) if (p === rootPid) return true; return false; };
  return stats.filter(s => s.comm.startsWith('WebKitWebProces') && below(s)).reduce((n, s) => n + s.ticks * 10, 0);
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
    cpu: () => webProcessCpu(child.pid),
    send: line => { const answer = nextLine(); child.stdin.write(line + '\n'); return answer; },
    // As the system closes a window, without the page's question about
    // unsaved changes; the page still writes its draft for the restart.
    close: () => new Promise(resolve => { child.on('exit', resolve); child.stdin.write('!force-close\n'); }),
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
    for (const body of steps) results.push(await withCpu(driver.cpu, async () => parse(await driver.send(body))));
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
