// A large catalogue (300 types × 20 attributes by default): how long the
// page takes to put it in place and be ready to edit, a keystroke, the
// draft save, collapse and expand all, an undo; then a restart with that
// draft stored. Run by hand (after `npm ci` in tests/page):
//   node bench/page/catalogue-bench.js                 headless Chromium
//   xvfb-run -a node bench/page/catalogue-bench.js --window build/tests/window/kartavel_window_driver
//                                                      the real window
// Options: --types N --attributes N --rounds N. Prints JSON, milliseconds.
'use strict';
const { call, option, main } = require('./in-page');

const TYPES = Number(option('types', 300));
const ATTRIBUTES = Number(option('attributes', 20));
const ROUNDS = Number(option('rounds', 30));

// After a restart: when the page said it was ready, and when the first
// open card could be typed into.
const RESTART = 'while (!performance.getEntriesByName("kartavel-ready").length) await new Promise(r => setTimeout(r, 20)); ' +
  'const t = performance.getEntriesByName("kartavel-ready")[0]; ' +
  'document.getElementById("tab-catalogue").click(); ' +
  'while (!document.querySelector(".type-card .type-fields input")) await new Promise(r => requestAnimationFrame(r)); ' +
  'return { page_ready_ms: Math.round(t.startTime), first_card_editable_ms: Math.round(performance.now()), ' +
  'types: window.Kartavel.app.draft().types.length };';

main({ types: TYPES, attributes: ATTRIBUTES }, [call('catalogue-measure.js', [TYPES, ATTRIBUTES, ROUNDS])], RESTART,
  ([result, restart]) => ({ ...result, restart }));
