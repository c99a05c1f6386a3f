// The dataset's metadata record in ISO 19115-3 XML (root mdb:MD_Metadata,
// namespace http://standards.iso.org/iso/19115/-3/mdb/2.0), for a geoportal
// to harvest, from the same payload as the specification document;
// docs/iso19115-mapping.md lays out what goes where.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "spec/generate.h"
#include "spec/payload.h"

namespace kartavel::metadata {

// The page's operation: reads payload_json by the specification's rules and
// writes "Метадані_" + the settlement's name part + ".xml" into the output
// folder, replacing a file that is there only once the new one is complete.
// Never throws: "ok:" + the absolute path, or "error:" + a Ukrainian message;
// after an error the old file is as it was and no folder was created.
std::string export_metadata(std::string_view payload_json, const std::filesystem::path& base_dir,
                            const spec::DateSource& today = spec::local_date_text);

// The record's XML text. date is the day the record is made, DD.MM.YYYY.
// Throws SpecError for a date in another form. The same payload and date
// give the same bytes.
std::string metadata_xml(const spec::Payload& payload, std::string_view date);

}  // namespace kartavel::metadata
