// Fuzz target: file bytes -> the layer probe -> the record's JSON text.
// Invariants: the text parses as strict UTF-8 JSON; the keys come in their
// fixed order; feat_count is a whole number >= 0 and agrees with a plain count
// of "type"; geom_type is one of the seven names; size_kb has one digit after
// the point; crs is "" or "EPSG:" and digits; attrs holds at most 8 distinct texts.
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

#include "layers/probe.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::array<const char*, 8> KEYS = {"code", "filename", "size_kb", "feat_count",
                                             "geom_type", "crs", "attrs", "error"};
constexpr std::array<std::string_view, 7> GEOMETRIES = {"Polygon", "MultiPolygon", "Point", "MultiPoint",
                                                        "LineString", "MultiLineString", "Unknown"};
constexpr size_t SCAN_LIMIT = 65536;

std::uint64_t count_type_tokens(std::string_view scanned) {
  std::uint64_t n = 0;
  for (size_t at = scanned.find("\"type\""); at != std::string_view::npos; at = scanned.find("\"type\"", at + 6)) ++n;
  return n == 0 ? 0 : n - 1;
}

// Tenths of a KiB, a tie going to the even tenth, written with one decimal.
std::string expected_size_kb(std::uint64_t bytes) {
  std::uint64_t tenths = bytes * 10 / 1024;
  const std::uint64_t rest = bytes * 10 % 1024;
  if (rest > 512 || (rest == 512 && tenths % 2 == 1)) ++tenths;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = kartavel::fuzz::scratch_dir("probe") / "layer.geojson";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));

  const auto summary = kartavel::layers::_read_geojson(path.string());
  FUZZ_CHECK(!summary.error, "a readable file got the error form: " + summary.error.value_or(""));
  const std::string json = kartavel::layers::summary_json(summary);

  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  FUZZ_CHECK(!doc.HasParseError() && doc.IsObject(), "record is not a JSON object: " + json);
  FUZZ_CHECK(doc.MemberCount() == KEYS.size(), json);
  for (size_t k = 0; k < KEYS.size(); ++k) FUZZ_CHECK((doc.MemberBegin() + k)->name == KEYS[k], "key order: " + json);

  FUZZ_CHECK(doc["code"] == "layer" && doc["filename"] == "layer.geojson", json);
  FUZZ_CHECK(json.find("\"size_kb\":" + expected_size_kb(size) + ",") != std::string::npos, json);
  FUZZ_CHECK(doc["feat_count"].IsUint64(), json);
  FUZZ_CHECK(doc["feat_count"].GetUint64() == count_type_tokens(bytes.substr(0, SCAN_LIMIT)), json);

  FUZZ_CHECK(doc["geom_type"].IsString(), json);
  FUZZ_CHECK(std::find(GEOMETRIES.begin(), GEOMETRIES.end(), doc["geom_type"].GetString()) != GEOMETRIES.end(), json);

  FUZZ_CHECK(doc["crs"].IsString(), json);
  const std::string_view crs = doc["crs"].GetString();
  FUZZ_CHECK(crs.empty() || (crs.starts_with("EPSG:") && crs.size() > 5 && crs[5] != ':'), json);

  FUZZ_CHECK(doc["attrs"].IsArray() && doc["attrs"].Size() <= 8, json);
  std::set<std::string> names;
  for (const auto& a : doc["attrs"].GetArray()) {
    FUZZ_CHECK(a.IsString(), json);
    FUZZ_CHECK(names.insert(a.GetString()).second, "attrs repeats a name: " + json);
  }
  FUZZ_CHECK(doc["error"].IsNull(), json);
  return 0;
}
