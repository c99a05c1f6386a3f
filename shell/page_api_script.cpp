#include "shell/page_api_script.h"

#include <sstream>

namespace kartavel::shell {

namespace {

// Defines the page's one entry point before any page script runs; the
// transport's functions live only in this closure, and PageAPI can be
// neither replaced nor deleted.
const char* const PAGE_API_SCRIPT = R"JS((() => {
  'use strict';
  const stringify = JSON.stringify;
  const wellFormed = Function.prototype.call.bind(String.prototype.toWellFormed);
  const pending = new Map();
  const settle = (reply) => {
    if (!Array.isArray(reply)) return;
    const [id, ok, value] = reply;
    const waiter = pending.get(id);
    if (!waiter) return;
    pending.delete(id);
    if (ok) waiter.resolve(value); else waiter.reject(new Error(String(value)));
  };
  const notify = (notice) => {
    if (!Array.isArray(notice)) return;
    window.dispatchEvent(new CustomEvent('pageapi-' + notice[0], { detail: notice[1] }));
  };
  const post = (@TRANSPORT@)(settle, notify);
  // Ids start at random, so a reply still on its way to a document that was
  // reloaded cannot settle a call of the new one.
  let nextId = crypto.getRandomValues(new Uint32Array(1))[0] * 1024 + 1;
  const call = (op, args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    Promise.resolve(post(stringify({ id, op, args: args.map((a) => wellFormed(String(a))) }))).catch((error) => {
      if (pending.delete(id)) reject(error);
    });
  });
  const api = {
    generate: (payload_json) => call('generate', [payload_json]),
    import_geojson: () => call('import_geojson', []),
    open_file: (path) => call('open_file', [path]),
  };
  // name -> number of text arguments, for the operations beyond the three
  for (const [name, arity] of Object.entries(@EXTRA@)) {
    api[name] = (...args) => call(name, args.slice(0, arity).concat(Array(Math.max(0, arity - args.length)).fill('')));
  }
  Object.defineProperty(window, 'PageAPI', { enumerable: true, value: Object.freeze(api) });
})();)JS";

// The extra operations' names and arities as a script object literal. Names
// are fixed by the native side (identifiers), never by the page.
std::string _extra_literal(const OperationTable& extra) {
  std::ostringstream out;
  out << '{';
  for (const auto& [name, op] : extra) out << (out.tellp() > 1 ? "," : "") << '"' << name << "\":" << op.arity;
  out << '}';
  return out.str();
}

std::string _with(std::string script, std::string_view mark, std::string_view text) {
  script.replace(script.find(mark), mark.size(), text);
  return script;
}

}  // namespace

std::string page_api_script(const OperationTable& extra, std::string_view transport) {
  return _with(_with(PAGE_API_SCRIPT, "@EXTRA@", _extra_literal(extra)), "@TRANSPORT@", transport);
}

}  // namespace kartavel::shell
