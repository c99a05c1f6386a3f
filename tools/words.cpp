// Prints the program's forms of every counted word for 0..200 as JSON
// ({"key": ["0 …", "1 …", …]}), so that a test can hold the page's forms to
// them.
#include "common/words.h"

#include <iostream>

int main() {
  std::cout << '{';
  bool first_key = true;
  for (const std::string& key : kartavel::words::counted_keys()) {
    std::cout << (first_key ? "" : ",") << '"' << key << "\":[";
    first_key = false;
    for (int n = 0; n <= 200; ++n) std::cout << (n ? "," : "") << '"' << kartavel::words::counted(n, key) << '"';
    std::cout << ']';
  }
  std::cout << "}\n";
  return 0;
}
