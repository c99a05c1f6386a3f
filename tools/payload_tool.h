// The shape the payload tools share (specgen, fcgen, mdgen):
//   NAME [--date DD.MM.YYYY] BASE_DIR < payload.json
// runs one of the app's writing operations on the payload read from
// standard input, under BASE_DIR, and prints its answer. --date fixes the
// day the operation is told (today's otherwise), so that outputs can be
// compared byte for byte. Exit status 0 for "ok:", 1 for "error:", 2 for
// wrong usage.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/native_path.h"
#include "spec/generate.h"
#include "tool_args.h"

namespace kartavel::tools {

using PayloadOperation = std::function<std::string(std::string_view payload, const std::filesystem::path& base_dir,
                                                   const spec::DateSource& today)>;

inline int run_payload_tool(int argc, char** argv, std::string_view name, const PayloadOperation& operation) {
  std::vector<std::string> args = utf8_arguments(argc, argv);
  spec::DateSource today = spec::local_date_text;
  if (args.size() == 3 && args[0] == "--date") {
    today = [date = args[1]] { return date; };
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 1) {
    std::cerr << "usage: " << name << " [--date DD.MM.YYYY] BASE_DIR < payload.json\n";
    return 2;
  }
  std::string payload;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) payload.append(chunk, n);
  const std::string result = operation(payload, path_from_utf8(args[0]), today);
  std::cout << result << '\n';
  return result.starts_with("ok:") ? 0 : 1;
}

}  // namespace kartavel::tools
