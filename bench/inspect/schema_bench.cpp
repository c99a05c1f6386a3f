// Reading a template database's declarations as open_template does
// (inspect::read_schema and the records' JSON), in-process, without GDAL's
// start-up: schema_bench [benchmark flags] TEMPLATE (a .gdb or .gpkg; see
// make_template.py).
#include "inspect/inspect.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

std::string template_path;

void BM_ReadSchema(benchmark::State& state) {
  std::size_t layers = 0, bytes = 0;
  for (auto _ : state) {
    const auto records = kartavel::inspect::read_schema(template_path);
    const std::string json = kartavel::inspect::records_json(records);
    layers = records.size();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["layers"] = static_cast<double>(layers);
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadSchema)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: schema_bench [benchmark flags] TEMPLATE\n");
    return 2;
  }
  template_path = argv[1];
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
