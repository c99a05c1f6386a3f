// One draft save and one load through the program's store, for drafts of
// the sizes a page keeps (a small project to a catalogue of thousands of
// attributes). A save is a safe save, flushed to disk each time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "drafts/draft_store.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "drafts-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~Folder() { fs::remove_all(path); }
  fs::path path;
};

std::string draft(std::size_t bytes) {
  std::string text = R"({"version":1,"draft":{"meta":{"city":"Ірпінь"},"types":[)";
  while (text.size() < bytes) text += R"({"designation":"Функціональні зони","attributes":[]},)";
  return text + "{}]}}";
}

void BM_Put(benchmark::State& state) {
  const Folder folder;
  kartavel::drafts::DraftStore store(folder.path);
  const std::string value = draft(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) store.put("project:file:/home/planner/Проєкти/Ірпінь.kartavel", value);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

void BM_Get(benchmark::State& state) {
  const Folder folder;
  kartavel::drafts::DraftStore store(folder.path);
  const std::string value = draft(static_cast<std::size_t>(state.range(0)));
  store.put("current", value);
  for (auto _ : state) benchmark::DoNotOptimize(store.get("current"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
}

BENCHMARK(BM_Put)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Get)->Arg(64 << 10)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
