// A template database's schema (150 layers, 2 000 fields, 200 coded
// domains of 25 values by default, synthetic records as open_template
// answers them) becoming an editable catalogue: the preview, then the
// types in place until the first can be typed into. Run by hand (after
// `npm ci` in tests/page):
//   node bench/page/template-bench.js                  headless Chromium
//   xvfb-run -a node bench/page/template-bench.js --window build/tests/window/kartavel_window_driver
// Options: --layers N --fields N --domains N --values N. Prints JSON, milliseconds.
'use strict';
const { call, option, main } = require('./in-page');

const LAYERS = Number(option('layers', 150));
const FIELDS = Number(option('fields', 2000));
const DOMAINS = Number(option('domains', 200));
const VALUES = Number(option('values', 25));

main({ layers: LAYERS, fields: FIELDS, domains: DOMAINS, values_per_domain: VALUES },
  [call('template-measure.js', [LAYERS, FIELDS, DOMAINS, VALUES, true]),
    call('template-measure.js', [LAYERS, FIELDS, DOMAINS, VALUES, false])], null, ([, result]) => result);
