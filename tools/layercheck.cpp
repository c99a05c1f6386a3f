// layercheck PAYLOAD.json PATH...: prints the report of the layers at PATH...
// checked against the feature catalogue of the payload (as the page sends it
// to generate). Developers' use: tests and benchmarks.
#include "check/check.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: layercheck PAYLOAD.json PATH...\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream payload;
  payload << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[1] << '\n';
    return 2;
  }
  std::vector<std::string> paths;
  for (int i = 2; i < argc; ++i) paths.push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
  const std::atomic<bool> never{false};
  try {
    std::cout << kartavel::check::check_layers(payload.str(), paths, {}, never) << '\n';
  } catch (const std::invalid_argument& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return std::cout ? 0 : 1;
}
