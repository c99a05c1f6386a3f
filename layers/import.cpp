/*
 * Answers the GeoJSON import call with JSON text and lets no exception out. The chooser runs
 * inside in_place, and each chosen path is probed and summarised. Any exception that escapes is
 * turned by failure_report into a single error record, with a fixed record as the last resort.
 */
#include "layers/import.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "layers/failure_trace.h"
#include "layers/probe.h"
#include "common/utf8.h"

namespace kartavel::layers {
namespace {

std::string summaries_json(const std::vector<std::string>& paths) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartArray();
  std::size_t records = 0;
  // Empty paths are skipped without using up a MAX_RECORDS slot; the counter bounds records
  // written, not paths looked at.
  for (std::size_t i = 0; i < paths.size() && records < MAX_RECORDS; ++i) {
    if (paths[i].empty()) continue;
    // The place names the 1-based position in the chosen list, so for {"", "a.geojson"} the second
    // path is reported as file 2 although it makes the first record.
    const std::string record = in_place("зведення файлу №" + std::to_string(i + 1) + " «" + paths[i] + "»",
                                        [&] { return summary_json(_read_geojson(paths[i])); });
    writer.RawValue(record.data(), record.size(), rapidjson::kObjectType);
    ++records;
  }
  writer.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

// The one-record array of a failure, with non-ASCII written as \u escapes.
std::string failure_json(const std::string& report) {
  const std::string message = utf8::repaired(report);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
  writer.StartArray();
  writer.StartObject();
  writer.Key("code");
  writer.String("__error__");
  writer.Key("filename");
  writer.String("error");
  writer.Key("error");
  writer.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  writer.EndObject();
  writer.EndArray();
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

std::string import_geojson(const FileChooser& choose) noexcept {
  try {
    return in_place("import_geojson", [&] {
      const std::optional<std::vector<std::string>> chosen =
          in_place("вибір файлів у діалозі відкриття", [&] {
            if (!choose) throw std::logic_error("діалог вибору файлів не підключено");
            return choose();
          });
      // A cancel (nullopt) and an empty pick both answer an empty array.
      if (!chosen || chosen->empty()) return std::string("[]");
      return summaries_json(*chosen);
    });
  } catch (...) {
    try {
      return failure_json(failure_report());
    } catch (...) {  // out of memory while reporting: a fixed record still answers
      return R"([{"code":"__error__","filename":"error","error":"\u0431\u0440\u0430\u043a\u0443\u0454 \u043f\u0430\u043c'\u044f\u0442\u0456\n"}])";
    }
  }
}

}  // namespace kartavel::layers
