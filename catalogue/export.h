// The feature catalogue written as XML in the ISO 19110 encoding (namespace
// http://standards.iso.org/iso/19110/gfc/1.1), from the same payload as the
// specification document; docs/iso19110-mapping.md lays out what goes where.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "spec/generate.h"
#include "spec/payload.h"

namespace kartavel::catalogue {

// The page's operation: reads payload_json by the specification's rules and
// writes "Каталог_" + the settlement's name part + ".xml" into the output
// folder, replacing a file that is there only once the new one is complete.
// Never throws: "ok:" + the absolute path, or "error:" + a Ukrainian message.
std::string export_catalogue(std::string_view payload_json, const std::filesystem::path& base_dir,
                             const spec::DateSource& today = spec::local_date_text);

// The catalogue's file name for a settlement, as export_catalogue() writes it.
std::string catalogue_file_name(const std::string& settlement);

// The catalogue's XML text. date is the specification's DD.MM.YYYY date text.
// Throws SpecError for a date in another form or a type code that XML cannot
// carry. The same payload and date give the same bytes.
std::string catalogue_xml(const spec::Payload& payload, std::string_view date);

}  // namespace kartavel::catalogue
