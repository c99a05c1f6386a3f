// layerinspect [--schema] PATH...: prints what the inspect_layers operation
// answers for exactly these files or `.gdb` folders (no dialog); with
// --schema, the layers' declarations alone, as open_template reads a
// template (no feature is read). Relative paths are taken from the current
// folder. Developers' use: tests and benchmarks.
#include "inspect/batch.h"
#include "inspect/inspect.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  bool schema = false;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i == 1 && arg == "--schema") {
      schema = true;
      continue;
    }
    paths.push_back(arg.empty() ? arg : std::filesystem::absolute(arg).lexically_normal().string());
  }
  if (schema) {
    std::vector<kartavel::inspect::LayerRecord> records;
    for (const auto& path : paths) {
      if (path.empty()) continue;
      for (auto& record : kartavel::inspect::read_schema(path)) records.push_back(std::move(record));
    }
    std::cout << kartavel::inspect::records_json(records) << '\n';
  } else {
    const std::atomic<bool> never{false};
    std::cout << kartavel::inspect::inspect_files(paths, never) << '\n';
  }
  return std::cout ? 0 : 1;
}
