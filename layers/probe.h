// The layer probe: a quick summary of one GeoJSON file from a bounded byte
// scan of its first 64 KiB (one read, file closed before the scan), never a
// full parse. _read_geojson() answers every failure with the error form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kartavel::layers {

// How the host writes paths: only "/" separates on POSIX systems; on Windows
// "\" or "/" separate and a drive prefix ("C:") is never part of a name.
enum class PathFlavour { posix, windows };
#ifdef _WIN32
inline constexpr PathFlavour HOST_PATH_FLAVOUR = PathFlavour::windows;
#else
inline constexpr PathFlavour HOST_PATH_FLAVOUR = PathFlavour::posix;
#endif

struct LayerNames {
  std::string filename;  // the path's last component
  std::string code;      // filename less its last extension
};
LayerNames layer_names(std::string_view path, PathFlavour flavour = HOST_PATH_FLAVOUR);

// One LayerSummary record. With `error` set it is the error form, and only
// code, filename and error are meaningful.
struct LayerSummary {
  std::string code;
  std::string filename;
  std::uint64_t size_bytes = 0;
  std::uint64_t feat_count = 0;
  std::string geom_type = "Unknown";
  std::string crs;
  std::vector<std::string> attrs;
  std::optional<std::string> error;
};

// Probes the file at `path` (UTF-8). Never throws for anything the file or
// the file system does; only running out of memory can escape.
LayerSummary _read_geojson(const std::string& path);

// The summary of already-read bytes (steps after the read); never throws
// for any bytes.
void scan_layer_bytes(std::string_view bytes, LayerSummary& summary);

// size_kb as written in the record: bytes / 1024 to the nearest tenth, ties
// to even, always one digit after the point ("0.0", "1.0", "10240.0").
std::string size_kb_text(std::uint64_t size_bytes);

// One record as compact JSON text, keys in their fixed order, non-ASCII
// written as itself; always valid UTF-8 JSON.
std::string summary_json(const LayerSummary& summary);

}  // namespace kartavel::layers
