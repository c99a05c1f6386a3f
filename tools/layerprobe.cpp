// layerprobe PATH...: prints the JSON text that import_geojson returns when
// the file dialog yields exactly these paths in this order (an empty
// argument is an empty path). For developers and benchmarks; not the app.
#include <iostream>
#include <string>
#include <vector>

#include "layers/import.h"
#include "tool_args.h"

int main(int argc, char** argv) {
  const std::vector<std::string> paths = kartavel::tools::utf8_arguments(argc, argv);
  std::cout << kartavel::layers::import_geojson([&] { return std::optional(paths); }) << '\n';
  return 0;
}
