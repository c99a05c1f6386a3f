// One attribute with a long list of listed values (5 000 by default) in a
// catalogue of 50 types × 20 attributes: opening the list, keystrokes in a
// value and in the attribute's row, an undo, adding, moving, removing and
// pasting values. Run by hand (after `npm ci` in tests/page):
//   node bench/page/values-bench.js                    headless Chromium
//   xvfb-run -a node bench/page/values-bench.js --window build/tests/window/kartavel_window_driver
// Options: --values N --types N --attributes N --rounds N. Prints JSON, milliseconds.
'use strict';
const { call, option, main } = require('./in-page');

const VALUES = Number(option('values', 5000));
const TYPES = Number(option('types', 50));
const ATTRIBUTES = Number(option('attributes', 20));
const ROUNDS = Number(option('rounds', 30));

main({ types: TYPES, attributes: ATTRIBUTES }, [call('values-measure.js', [VALUES, TYPES, ATTRIBUTES, ROUNDS])], null,
  ([result]) => result);
