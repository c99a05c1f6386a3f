// Probing 30 layer files of 10 MiB each (written once into a temporary folder,
// then read with a warm cache), against the floor of merely opening the files
// and reading their first 64 KiB, with and without counting the type tokens.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "layers/import.h"
#include "layers/probe.h"

namespace {

constexpr std::size_t FILE_COUNT = 30;
constexpr std::size_t FILE_SIZE = 10 * 1024 * 1024;
constexpr std::size_t HEAD = 65536;

// A polygon layer as exporters write it: a named crs first, then features
// with a handful of properties and a few hundred bytes of coordinates.
std::string layer_text() {
  std::string text = R"({"type":"FeatureCollection","name":"buildings",)"
                     R"("crs":{"type":"name","properties":{"name":"urn:ogc:def:crs:EPSG::6384"}},)"
                     R"("features":[)";
  for (int i = 0; text.size() < FILE_SIZE - 1024; ++i) {
    if (i > 0) text += ",\n";
    text += R"({"type":"Feature","properties":{"id":)";
    text += std::to_string(i);
    text += R"(,"kod":"110200","nazva":"Житлова забудова","poverkhy":5,"ploshcha":1234.5},)"
            R"("geometry":{"type":"Polygon","coordinates":[[)";
    for (int p = 0; p < 12; ++p) {
      text += '[';
      text += std::to_string(5400000 + i + p);
      text += ".125,5600000.375],";
    }
    text += "[5400000.125,5600000.375]]]}}";
  }
  text += "]}";
  text.resize(FILE_SIZE, ' ');
  return text;
}

class Layers {
 public:
  Layers() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kartavel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    const std::string text = layer_text();
    for (std::size_t i = 0; i < FILE_COUNT; ++i) {
      paths_.push_back((folder_ / ("layer" + std::to_string(i) + ".geojson")).string());
      std::ofstream(paths_.back(), std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
  }
  ~Layers() { std::filesystem::remove_all(folder_); }
  std::vector<std::string> first(std::size_t count) const {
    return {paths_.begin(), paths_.begin() + static_cast<std::ptrdiff_t>(count)};
  }

 private:
  std::filesystem::path folder_;
  std::vector<std::string> paths_;
};

const Layers& layers() {
  static const Layers instance;
  return instance;
}

void BM_ImportGeojson(benchmark::State& state) {
  const std::vector<std::string> paths = layers().first(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(kartavel::layers::import_geojson([&] { return std::optional(paths); }));
}
BENCHMARK(BM_ImportGeojson)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_ReadGeojson(benchmark::State& state) {
  const std::vector<std::string> paths = layers().first(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    for (const std::string& path : paths) benchmark::DoNotOptimize(kartavel::layers::_read_geojson(path));
}
BENCHMARK(BM_ReadGeojson)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

// The floor: open, one read of the first 64 KiB, close; optionally the count
// of "type" tokens, which any probe must pay for.
template <bool COUNT_TOKENS>
void BM_Floor(benchmark::State& state) {
  const std::vector<std::string> paths = layers().first(static_cast<std::size_t>(state.range(0)));
  std::vector<char> buffer(HEAD);
  for (auto _ : state) {
    for (const std::string& path : paths) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      const ssize_t got = ::read(fd, buffer.data(), HEAD);
      ::close(fd);
      if constexpr (COUNT_TOKENS) {
        const std::string_view bytes(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        std::size_t count = 0;
        for (const char* at = bytes.data(), *end = at + bytes.size();
             (at = static_cast<const char*>(::memmem(at, static_cast<std::size_t>(end - at), "\"type\"", 6)));
             at += 6)
          ++count;
        benchmark::DoNotOptimize(count);
      }
      benchmark::DoNotOptimize(buffer.data());
    }
  }
}
BENCHMARK(BM_Floor<false>)->Name("BM_FloorOpenRead")->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor<true>)->Name("BM_FloorOpenReadCount")->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
