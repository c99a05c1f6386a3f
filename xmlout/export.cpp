/*
 * Runs one XML export: the date is taken, the payload parsed and read, the XML built by kind.xml,
 * and only then is the output folder made and the file written atomically, so a failure in any
 * earlier step leaves no folder and no new file. Every exception becomes an "error:" text, so
 * callers always get a result string.
 */
#include "xmlout/export.h"

#include "common/native_path.h"
#include "docx/atomic_file.h"
#include "spec/json_tree.h"
#include "spec/output_folder.h"
#include "spec/text_rules.h"

namespace kartavel::xmlout {

namespace fs = std::filesystem;

// spec::file_name_part gives the settlement's part of the name, between the prefix (such as
// "Каталог_") and ".xml".
std::string file_name(std::string_view prefix, const std::string& settlement) {
  return std::string(prefix) + spec::file_name_part(settlement) + ".xml";
}

std::string export_xml(std::string_view payload_json, const fs::path& base_dir, const spec::DateSource& today,
                       const XmlExport& kind) noexcept {
  try {
    // Read once, so the whole XML carries one day's text.
    const std::string date = today();
    spec::Json json = spec::parse_json(payload_json, spec::payload_shape());
    const spec::Payload payload = spec::read_payload(json);
    json = spec::Json{};  // its memory serves the XML from here on
    const std::string xml = kind.xml(payload, date);
    const fs::path path = spec::create_output_folder(base_dir) / path_from_utf8(file_name(kind.file_prefix, payload.city));
    docx::write_file_atomically(path, xml);
    return "ok:" + utf8_of(path);
  } catch (...) {
    try {
      return "error:" + spec::failure_message(kind.product);
    } catch (...) {  // out of memory while wording the failure
      return "error:забракло пам'яті";
    }
  }
}

std::string iso_date(std::string_view date) {
  // Checks the shape only: digits at positions 0, 1, 3, 4, 6 to 9 and dots at 2 and 5; day and
  // month values are not checked against a calendar.
  const bool digits_where_due = date.size() == 10 && date[2] == '.' && date[5] == '.' && [&] {
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9})
      if (date[i] < '0' || date[i] > '9') return false;
    return true;
  }();
  if (!digits_where_due) throw spec::SpecError("дата «" + std::string(date) + "» не має вигляду ДД.ММ.РРРР");
  // Reorders the pieces: characters 6 to 9, then 3 to 4, then 0 to 1, joined by hyphens.
  return std::string(date.substr(6, 4)) + "-" + std::string(date.substr(3, 2)) + "-" +
         std::string(date.substr(0, 2));
}

}  // namespace kartavel::xmlout
