// layercheck [--save BASE_DIR] PAYLOAD.json PATH...: prints the report of the
// layers at PATH... checked against the feature catalogue of the payload (as
// the page sends it to generate); with --save also writes it as DOCX and CSV
// under BASE_DIR/output as the app does. Developers' use: tests and benchmarks.
#include "check/check.h"
#include "check/report.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  int first = 1;
  std::string save_to;
  if (argc > 2 && std::string(argv[1]) == "--save") {
    save_to = argv[2];
    first = 3;
  }
  if (argc <= first) {
    std::cerr << "usage: layercheck [--save BASE_DIR] PAYLOAD.json PATH...\n";
    return 2;
  }
  std::ifstream in(argv[first], std::ios::binary);
  std::stringstream payload;
  payload << in.rdbuf();
  if (!in) {
    std::cerr << "cannot read " << argv[first] << '\n';
    return 2;
  }
  std::vector<std::string> paths;
  for (int i = first + 1; i < argc; ++i) paths.push_back(std::filesystem::absolute(argv[i]).lexically_normal().string());
  const std::atomic<bool> never{false};
  try {
    const std::string report = kartavel::check::check_layers(payload.str(), paths, {}, never);
    std::cout << report << '\n';
    if (!save_to.empty())
      kartavel::check::save_report(payload.str(), report, std::filesystem::absolute(save_to));
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return std::cout ? 0 : 1;
}
