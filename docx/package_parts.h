// The fixed parts of every package this writer makes: content types,
// relationships, styles, settings, font table, app properties and the page
// number footer. The
// document body and core properties are made per document.
#pragma once

#include <string_view>

namespace kartavel::docx::parts {

extern const std::string_view CONTENT_TYPES;
extern const std::string_view PACKAGE_RELS;
extern const std::string_view DOCUMENT_RELS;
// A package whose pages are numbered: the same parts, a footer besides,
// named in the body's section by FOOTER_ID.
extern const std::string_view CONTENT_TYPES_WITH_FOOTER;
extern const std::string_view DOCUMENT_RELS_WITH_FOOTER;
extern const std::string_view PAGE_NUMBER_FOOTER;
inline constexpr std::string_view FOOTER_ID = "rId4";
extern const std::string_view STYLES;
extern const std::string_view SETTINGS;
extern const std::string_view FONT_TABLE;
extern const std::string_view APP_PROPERTIES;

}  // namespace kartavel::docx::parts
