// layerinspect PATH...: prints what the inspect_layers operation answers for
// exactly these files (no dialog). Relative paths are taken from the current
// folder. Developers' use: tests and benchmarks.
#include "inspect/batch.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    paths.push_back(arg.empty() ? arg : std::filesystem::absolute(arg).lexically_normal().string());
  }
  const std::atomic<bool> never{false};
  std::cout << kartavel::inspect::inspect_files(paths, never) << '\n';
  return std::cout ? 0 : 1;
}
