// The fixed parts of every package this writer makes: content types,
// relationships, styles, settings, font table and app properties. The
// document body and core properties are made per document.
#pragma once

#include <string_view>

namespace kartavel::docx::parts {

extern const std::string_view CONTENT_TYPES;
extern const std::string_view PACKAGE_RELS;
extern const std::string_view DOCUMENT_RELS;
extern const std::string_view STYLES;
extern const std::string_view SETTINGS;
extern const std::string_view FONT_TABLE;
extern const std::string_view APP_PROPERTIES;

}  // namespace kartavel::docx::parts
