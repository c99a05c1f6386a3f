// Drives the page the Windows shell serves, in headless Chromium on Linux:
//   node drive_page.js URL PAYLOAD_JSON CITY
// prints one JSON object with what the page saw (see wine_shell_test.py),
// types CITY into the draft and waits until the program has stored it, and
// closes the browser, so that the page is gone afterwards.
//   node drive_page.js URL --city
// prints {"city": the city field as the page restored it}.
//   node drive_page.js URL --open-project
// opens a project through "Відкрити…" (the server's dialog picks the file)
// and prints {"projectName": the name the top bar shows, "projectTitle": its
// tooltip}.
'use strict';
const { chromium } = require('playwright-core');

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The calls, the notice, a reload, another origin's try, and a draft typed.
async function everything(browser, page, url, payload, city, ready, seen) {
  seen.address = await page.evaluate(() => location.href);
  seen.generate = await page.evaluate(text => window.PageAPI.generate(text), payload);
  seen.exportCatalogue = await page.evaluate(text => window.PageAPI.export_catalogue(text), payload);
  // More files than the import reads: the answer, and the notice that
  // comes through the events request.
  seen.import = await page.evaluate(async () => {
    const notice = new Promise(resolve =>
      window.addEventListener('pageapi-import-limit', event => resolve(event.detail), { once: true }));
    const answer = await window.PageAPI.import_geojson();
    return { answer, notice: await notice };
  });
  seen.inspect = await page.evaluate(() => window.PageAPI.inspect_layers());
  seen.capabilities = await page.evaluate(() => window.PageAPI.capabilities());
  // A reload keeps the session though the fragment is gone.
  await page.reload();
  await ready();
  seen.afterReload = await page.evaluate(() => window.PageAPI.output_folder());
  // Another origin's page, with the token even: its call needs a preflight,
  // which the server refuses, so the browser never sends it.
  const token = new URL(url).hash.slice(1);
  const other = await browser.newPage();
  seen.foreign = await other.evaluate(([target, secret]) =>
    fetch(target, { method: 'POST', headers: { 'X-Kartavel-Token': secret }, body: '{}' })
      .then(response => 'status ' + response.status, error => 'blocked ' + error.name),
  [new URL('/api/call', url).href, token]);
  await other.close();
  // The draft goes to the program's store, kept across starts.
  await page.fill('#meta-city', city);
  for (let tries = 0; ; ++tries) {
    const stored = await page.evaluate(() => window.PageAPI.store_get('current'));
    if ((stored || '').includes(city)) break;
    if (tries === 100) throw new Error('the typed city was never stored');
    await new Promise(resolve => setTimeout(resolve, 200));
  }
}

async function main() {
  const [url, payload, city] = process.argv.slice(2);
  const seen = { problems: [] };
  const browser = await chromium.launch({
    executablePath: process.env.KARTAVEL_CHROMIUM || '/usr/bin/chromium', args: ARGS, headless: true,
  });
  try {
    const page = await browser.newPage();
    page.on('pageerror', error => seen.problems.push('page error: ' + error.message));
    page.on('console', message => {
      if (message.type() === 'error') seen.problems.push('console: ' + message.text());
    });
    // The page has loaded its draft and listens for edits.
    const ready = () => page.waitForSelector('body[data-state="ready"]');
    await page.goto(url);
    await ready();
    if (payload === '--city') {
      seen.city = await page.inputValue('#meta-city');
    } else if (payload === '--open-project') {
      await page.click('#open-project');
      await page.waitForFunction(() => (document.getElementById('project-name').title || '').endsWith('.kartavel'));
      seen.projectName = await page.textContent('#project-name');
      seen.projectTitle = await page.getAttribute('#project-name', 'title');
    } else {
      await everything(browser, page, url, payload, city, ready, seen);
    }
  } finally {
    await browser.close();
  }
  process.stdout.write(JSON.stringify(seen));
}

main().catch(error => {
  console.error(error);
  process.exit(1);
});
