// Specification document generation: in-process for catalogues of several
// sizes (types × attributes), the whole specgen process with its peak memory,
// and what the fsync before the rename costs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "spec/generate.h"

namespace {

namespace fs = std::filesystem;

// Like the catalogue bench's payload, but with more meta fields and a numeric cardinality of 1 on
// every attribute; {200,100} gives 20000 attribute rows.
std::string payload(int types, int attributes) {
  std::string p =
      R"({"meta":{"city":"Біла Церква","developer":"ДП «УкрНДІпроектмісто»",)"
      R"("customer":"Білоцерківська міська рада","crs":"УСК-2000","bbox":"30.05, 49.75, 30.20, 49.85"},"types":[)";
  for (int t = 0; t < types; ++t) {
    if (t) p += ',';
    p += R"({"designation":"Тип об'єктів )" + std::to_string(t) + R"(","code":"TYPE)" + std::to_string(t) +
         R"(","geometry_type":"GM_Surface","uml_package":"Містобудування","dataset_alias":"Генплан","attributes":[)";
    for (int a = 0; a < attributes; ++a) {
      if (a) p += ',';
      p += R"({"memberName":"attribute)" + std::to_string(a) +
           R"(","type":"CharacterString","cardinality":1,"designation":"Опис атрибута )" +
           std::to_string(a) + R"("})";
    }
    p += "]}";
  }
  return p + "]}";
}

// Each benchmark gets its own unique folder and removes it with remove_all when it finishes.
fs::path scratch_folder() {
  std::string pattern = (fs::temp_directory_path() / "spec-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// A fixed date source makes every run format the same date, so document sizes stay comparable.
const kartavel::spec::DateSource DATE = [] { return std::string("24.08.2026"); };

void BM_GenerateInProcess(benchmark::State& state) {
  const std::string json = payload(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const fs::path base = scratch_folder();
  std::string result;
  for (auto _ : state) {
    result = kartavel::spec::generate(json, base, DATE);
    if (!result.starts_with("ok:")) state.SkipWithError(result.c_str());
  }
  // result holds the last "ok:" path; substr(3) drops that prefix to reach the written document.
  const auto bytes = fs::file_size(result.substr(3));
  state.counters["bytes_written"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  fs::remove_all(base);
}
// From a small project {3,5} up to {200,100}, a 20000-attribute catalogue.
BENCHMARK(BM_GenerateInProcess)->Args({3, 5})->Args({12, 20})->Args({200, 100})->Unit(benchmark::kMillisecond);

// A document for submission whose one attribute lists N values (a classifier
// from a template database), each with a label and a definition.
void BM_GenerateListedValues(benchmark::State& state) {
  // One type with one attribute whose values list has range(0) entries. The closing "]}]}]}" ends
  // the values array, the attribute, the attributes array, the type, the types array and the root,
  // in that order.
  std::string json = R"({"submission":{"place":"Біла Церква","year":"2026"},"types":[{"code":"ZONE",)"
                     R"("attributes":[{"memberName":"kind","type":"CharacterString","length":10,"values":[)";
  for (int v = 0; v < state.range(0); ++v) {
    if (v) json += ',';
    json += R"({"code":"Z)" + std::to_string(v) + R"(","label":"Вид зони )" + std::to_string(v) +
            R"(","definition":"Території, призначені для виду )" + std::to_string(v) + R"("})";
  }
  json += "]}]}]}";
  const fs::path base = scratch_folder();
  for (auto _ : state) {
    const std::string result = kartavel::spec::generate(json, base, DATE);
    if (!result.starts_with("ok:")) state.SkipWithError(result.c_str());
  }
  fs::remove_all(base);
}
// 5000 and 100000 listed values, to see how generation scales with a single long classifier.
BENCHMARK(BM_GenerateListedValues)->Arg(5000)->Arg(100000)->Unit(benchmark::kMillisecond);

// specgen started afresh for each document, as a developer would run it.
void BM_SpecgenProcess(benchmark::State& state) {
  const std::string json = payload(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const fs::path base = scratch_folder();
  const fs::path input = base / "payload.json";
  // The payload is written to a file once, so each child can read it as its standard input.
  std::ofstream(input, std::ios::binary) << json;
  long peak_kib = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The child reads the payload file on stdin, discards stdout and runs specgen with the folder
    // as its argument. _exit(127) on a failed exec keeps the child from going back into the
    // benchmark loop, and the parent then sees a failing status.
    const pid_t child = fork();
    if (child == 0) {
      const int in = open(input.c_str(), O_RDONLY);
      const int null = open("/dev/null", O_WRONLY);
      dup2(in, 0);
      dup2(null, 1);
      execl(KARTAVEL_SPECGEN, "specgen", base.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the rusage of this child alone; ru_maxrss is in kilobytes on Linux, and the
    // largest over all iterations is kept.
    wait4(child, &status, 0, &usage);
    // Manual time runs from before fork to after the wait, so process start-up and exec are
    // included.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Both a signal and a nonzero exit code count as failure.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("specgen failed");
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  // KiB divided by 1024 gives MiB; for example 51200 becomes 50.
  state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  fs::remove_all(base);
}
BENCHMARK(BM_SpecgenProcess)->Args({200, 100})->UseManualTime()->Unit(benchmark::kMillisecond);

// Writing a finished document's bytes with and without the fsync that makes
// the save crash-safe (range(2): 1 = fsync).
void BM_WriteDocumentBytes(benchmark::State& state) {
  const fs::path base = scratch_folder();
  // The document is generated once, outside the loop, and read into memory, so the loop times only
  // the open, write, optional fsync and close. substr(3) assumes the "ok:" prefix.
  const std::string result = kartavel::spec::generate(
      payload(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), base, DATE);
  std::ifstream in(result.substr(3), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const fs::path target = base / "copy.docx";
  for (auto _ : state) {
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A short write counts as an error, because the timing would then cover fewer bytes than
    // reported.
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("write");
    // The pairs {n,m,0} and {n,m,1} differ only in this fsync, so their difference is its cost.
    if (state.range(2)) fsync(fd);
    close(fd);
  }
  state.counters["bytes_written"] = static_cast<double>(bytes.size());
  fs::remove_all(base);
}
BENCHMARK(BM_WriteDocumentBytes)
    ->Args({12, 20, 0})->Args({12, 20, 1})->Args({200, 100, 0})->Args({200, 100, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
