// Opens the page in headless Debian Chromium with a stand-in PageAPI that
// records every call and answers from window.__stub, which a test sets.
// A persistent profile in a fresh folder lets a test reload the page and
// see what the page stored.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const PAGE_FILE = process.env.KARTAVEL_PAGE ||
  path.resolve(__dirname, '..', '..', 'resources', 'Kartavel.html');
const PAGE_URL = pathToFileURL(PAGE_FILE).href;

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Runs in the page before its own scripts, like the shell's bridge.
function installStub() {
  window.__calls = [];
  window.__stub = {
    generate: 'ok:/tmp/out.docx', export_catalogue: 'ok:/tmp/out.xml', import_geojson: '[]',
    output_folder: '/home/user/Документи/Kartavel', inspect_layers: '[]', check_layers: '{}',
    inspect_folder: '[]', open_template: '{"cancelled":true}',
    save_check_report: 'ok:/tmp/output/Перевірка_x.docx', hold: false,
  };
  // The project operations: a queue of answers each (a text), else cancelled.
  window.__projectAnswers = [];
  const projectAnswer = () => window.__projectAnswers.length ? window.__projectAnswers.shift() : '{"cancelled":true}';
  window.__held = [];
  window.__release = () => { for (const go of window.__held.splice(0)) go(); };
  const answer = (name, args) => {
    window.__calls.push({ name, args });
    const refusal = window.__stub.refuse && window.__stub.refuse[name];
    if (refusal) return Promise.reject(new Error(refusal));
    const value = name === 'open_file' || name === 'show_in_folder' ? null
      : ['open_project', 'open_project_at', 'save_project'].includes(name) ? projectAnswer() : window.__stub[name];
    if (!window.__stub.hold) return Promise.resolve(value);
    return new Promise(resolve => window.__held.push(() => resolve(value)));
  };
  window.PageAPI = Object.freeze({
    generate: payloadJson => answer('generate', [payloadJson]),
    export_catalogue: payloadJson => answer('export_catalogue', [payloadJson]),
    import_geojson: () => answer('import_geojson', []),
    open_file: filePath => answer('open_file', [filePath]),
    output_folder: () => answer('output_folder', []),
    show_in_folder: filePath => answer('show_in_folder', [filePath]),
    open_project: () => answer('open_project', []),
    open_project_at: filePath => answer('open_project_at', [filePath]),
    save_project: (text, filePath, suggestedName) => answer('save_project', [text, filePath, suggestedName]),
    inspect_layers: () => answer('inspect_layers', []),
    inspect_folder: () => answer('inspect_folder', []),
    open_template: () => answer('open_template', []),
    check_layers: (payloadJson, layersJson) => answer('check_layers', [payloadJson, layersJson]),
    save_check_report: (payloadJson, reportJson) => answer('save_check_report', [payloadJson, reportJson]),
    // Answers at once, also while another call is held, as the app does.
    cancel_inspection: () => { window.__calls.push({ name: 'cancel_inspection', args: [] }); return Promise.resolve(null); },
  });
  // A notice from the app, as the bridge delivers it.
  window.__notify = (name, detail) => window.dispatchEvent(new CustomEvent('pageapi-' + name, { detail }));
  window.open = () => null;
}

async function openPage(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kartavel-page-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.KARTAVEL_CHROMIUM || '/usr/bin/chromium',
    args: ARGS,
    headless: true,
    viewport: options.viewport || { width: 1200, height: 800 },
  });
  await context.addInitScript(installStub);
  // A test may add to the context (bindings, scripts after the stub) before the page loads.
  if (options.prepare) await options.prepare(context);
  const page = context.pages()[0] || await context.newPage();
  const problems = [];
  page.on('pageerror', error => problems.push('page error: ' + error.message));
  page.on('console', message => {
    if (message.type() === 'error') problems.push('console: ' + message.text());
  });
  page.on('dialog', dialog => {
    problems.push('native dialog: ' + dialog.message());
    dialog.dismiss();
  });
  await load(page);
  return {
    page,
    problems,
    reload: () => load(page, true),
    close: async () => {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

async function load(page, again) {
  if (again) await page.reload();
  else await page.goto(PAGE_URL);
  await page.waitForSelector('body[data-state="ready"]');
}

// Runs one test against a fresh page; a page error, a console error or a
// native dialog (an alert from injected markup, say) fails the test.
async function withPage(body, options) {
  const session = await openPage(options);
  try {
    await body(session);
    assert.deepEqual(session.problems, []);
  } finally {
    await session.close();
  }
}

// Clicks "generate" and waits for the answer to be shown ('ok' or 'error').
async function generate(page, kind) {
  await page.click('#generate');
  await page.waitForSelector('.result-' + kind);
}

// Waits until the draft saver has written everything to IndexedDB.
async function settle(page) {
  await page.waitForFunction(() => document.getElementById('save-state').textContent !== 'Збереження…');
}

module.exports = { openPage, withPage, generate, settle };
