// Exporting the feature catalogue's XML in-process, for catalogues of the
// sizes the specification benchmark uses (types × attributes).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue/export.h"

namespace {

namespace fs = std::filesystem;

// Builds a payload of types × attributes, so {200,100} gives 20000 attributes. Attributes 0, 3, 6
// and so on get a cardinality that is neither a number nor a range, which sends them through the
// export's note path. Every designation carries & and <, which must be escaped in XML.
std::string payload(int types, int attributes) {
  std::string p = R"({"meta":{"city":"Біла Церква","developer":"ДП «УкрНДІпроектмісто»"},"types":[)";
  for (int t = 0; t < types; ++t) {
    if (t) p += ',';
    p += R"({"designation":"Тип об'єктів )" + std::to_string(t) + R"(","code":"TYPE)" + std::to_string(t) +
         R"(","geometry_type":"GM_Surface","attributes":[)";
    for (int a = 0; a < attributes; ++a) {
      if (a) p += ',';
      p += R"({"memberName":"attribute)" + std::to_string(a) + R"(","type":"CharacterString","cardinality":")" +
           (a % 3 ? "0..1" : "кілька") + R"(","designation":"Опис атрибута & <)" + std::to_string(a) + R"(>"})";
    }
    p += "]}";
  }
  return p + "]}";
}

// A fixed date source keeps the output the same from one run to the next.
const kartavel::spec::DateSource DATE = [] { return std::string("24.08.2026"); };

void BM_ExportInProcess(benchmark::State& state) {
  const std::string json = payload(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::string pattern = (fs::temp_directory_path() / "catalogue-bench-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place; without an output folder the export cannot run, so the
  // bench aborts.
  if (!mkdtemp(pattern.data())) std::abort();
  const fs::path base = pattern;
  std::string result;
  for (auto _ : state) {
    result = kartavel::catalogue::export_catalogue(json, base, DATE);
    if (!result.starts_with("ok:")) state.SkipWithError(result.c_str());
  }
  // The last result is "ok:" plus the path. Its size stands for every iteration because the same
  // payload and date give the same bytes.
  const auto bytes = fs::file_size(result.substr(3));
  state.counters["bytes_written"] = static_cast<double>(bytes);
  // For example, 10 iterations of a 2000-byte file report 20000 bytes processed.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  fs::remove_all(base);
}
BENCHMARK(BM_ExportInProcess)->Args({3, 5})->Args({12, 20})->Args({200, 100})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
