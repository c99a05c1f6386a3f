// fcgen BASE_DIR: reads a payload from standard input, writes the feature
// catalogue's XML beside the specification (in the output folder under
// BASE_DIR) and prints the result text.
// Exit status 0 for "ok:", 1 for "error:", 2 for wrong usage.
#include <cstdio>
#include <iostream>
#include <string>

#include "catalogue/export.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fcgen BASE_DIR < payload.json\n";
    return 2;
  }
  std::string payload;
  char chunk[1 << 16];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) payload.append(chunk, n);
  const std::string result = kartavel::catalogue::export_catalogue(payload, argv[1]);
  std::cout << result << '\n';
  return result.starts_with("ok:") ? 0 : 1;
}
