// mdgen [--date DD.MM.YYYY] BASE_DIR: reads a payload from standard input,
// writes the dataset's ISO 19115-3 metadata record beside the specification
// (in the output folder under BASE_DIR) and prints the result text. --date
// fixes the record's date (today's otherwise), so that builds for different
// systems can be compared byte for byte.
// Exit status 0 for "ok:", 1 for "error:", 2 for wrong usage.
#include <cstdio>
#include <iostream>
#include <string>

#include "common/native_path.h"
#include "metadata/export.h"
#include "tool_args.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = kartavel::tools::utf8_arguments(argc, argv);
  kartavel::spec::DateSource today = kartavel::spec::local_date_text;
  if (args.size() == 3 && args[0] == "--date") {
    today = [date = args[1]] { return date; };
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.size() != 1) {
    std::cerr << "usage: mdgen [--date DD.MM.YYYY] BASE_DIR < payload.json\n";
    return 2;
  }
  std::string payload;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) payload.append(chunk, n);
  const std::string result = kartavel::metadata::export_metadata(payload, kartavel::path_from_utf8(args[0]), today);
  std::cout << result << '\n';
  return result.starts_with("ok:") ? 0 : 1;
}
