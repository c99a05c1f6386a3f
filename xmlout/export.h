// An XML file for geoportals written from the specification payload, the
// way every such export does it: the payload read by the document's rules,
// the file named after the settlement in the output folder beside the
// document, replaced only once the new one is complete.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "spec/generate.h"
#include "spec/payload.h"
#include "spec/spec_error.h"

namespace kartavel::xmlout {

// One kind of export: its file's name, what its failures call it and how
// its XML is made from the payload and the day's DD.MM.YYYY date.
struct XmlExport {
  std::string_view file_prefix;  // "Каталог_"
  spec::Product product;
  std::function<std::string(const spec::Payload&, std::string_view date)> xml;
};

// prefix + the settlement's name part + ".xml".
std::string file_name(std::string_view prefix, const std::string& settlement);

// Reads payload_json by the specification's rules and writes the export's
// file into the output folder. Never throws: "ok:" + the absolute path, or
// "error:" + a Ukrainian message; after an error the old file is as it was
// and no folder was created.
std::string export_xml(std::string_view payload_json, const std::filesystem::path& base_dir,
                       const spec::DateSource& today, const XmlExport& kind) noexcept;

// DD.MM.YYYY as ISO 8601, YYYY-MM-DD. Throws SpecError for a date in another form.
std::string iso_date(std::string_view date);

}  // namespace kartavel::xmlout
