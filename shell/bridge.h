// The script bridge's message dispatcher: one page message (JSON text
// {id, op, args}) in, one reply JSON literal out, free of any window or
// display so it can be tested and fuzzed alone.
// answer() never throws; a message without a usable id is dropped (nullopt).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartavel::shell {

// The page's operations, texts in and out.
class Operations {
 public:
  virtual ~Operations() = default;
  virtual std::string generate(const std::string& payload_json) = 0;
  virtual std::string import_geojson() = 0;
  virtual void open_file(const std::string& path) = 0;
};

// Runs the requested operation and returns the reply as the JSON array
// [id, ok, value]: ok true with the result text (null for open_file), or ok
// false with a message for a request that names no known operation or
// carries the wrong arguments. The literal is safe to paste into script:
// U+2028, U+2029 and "</" are escaped.
std::optional<std::string> answer(std::string_view message, Operations& ops);

}  // namespace kartavel::shell
