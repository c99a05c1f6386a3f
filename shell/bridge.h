// The script bridge's message dispatcher: one page message (JSON text
// {id, op, args}) in, one reply JSON literal out, free of any window or
// display so it can be tested and fuzzed alone.
// dispatch() never throws; a message without a usable id is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kartavel::shell {

using Args = std::vector<std::string>;

// Hands an operation's answer to the page: a text, or nothing (null).
// Callable once, from any thread; later calls are ignored.
using Settle = std::function<void(std::optional<std::string> value)>;

// An operation the page may call besides the three fixed ones. run() is
// called on the window's thread with exactly `arity` well-formed texts; it
// answers through settle, at once or later from any thread (a worker's
// result). What it throws before settling becomes a rejected call.
struct Operation {
  std::size_t arity;
  std::function<void(const Args& args, Settle settle)> run;
};
using OperationTable = std::map<std::string, Operation, std::less<>>;

// Native -> page messages outside any call (progress, notices): a name and a
// JSON text. Callable from any thread; dropped once the page is gone.
using Notify = std::function<void(const std::string& name, const std::string& json)>;

// The page's operations, texts in and out.
class Operations {
 public:
  virtual ~Operations() = default;
  virtual std::string generate(const std::string& payload_json) = 0;
  virtual std::string import_geojson() = 0;
  virtual void open_file(const std::string& path) = 0;

  // Operations beyond the three, by the name the page calls them; fixed for
  // the object's life (the page's PageAPI object is made from it).
  virtual const OperationTable& extra_operations() const;

  // The window hands in its notice channel once the page can receive, and
  // an empty one before it goes away.
  virtual void connect(Notify notify);
};

// Runs the requested operation; `send` gets the reply as the JSON array
// [id, ok, value]: ok true with the result (null for nothing), or ok false
// with a message for a request that names no known operation or carries the
// wrong arguments. The literal is safe to paste into script: U+2028, U+2029
// and "</" are escaped. send is called once per message with a usable id (at
// once, or later for an operation that settles later), never otherwise.
void dispatch(std::string_view message, Operations& ops, std::function<void(std::string reply)> send);

// dispatch() for a caller that waits for nothing: the reply when it came at
// once, nullopt when the message was dropped or the answer comes later.
std::optional<std::string> answer(std::string_view message, Operations& ops);

// A notice as a JSON literal ["name", value], safe to paste into script;
// nullopt when json is not a well-formed JSON text.
std::optional<std::string> notice_literal(const std::string& name, const std::string& json);

}  // namespace kartavel::shell
