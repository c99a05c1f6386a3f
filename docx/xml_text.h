// The one path by which texts enter the document's XML.
// xml_unwritable() finds the first character that XML 1.0 cannot carry;
// append_runs() escapes a checked text into run content, with tabs and line
// breaks as their own elements. REQUIRES: texts are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartavel::docx {

// The first code point XML 1.0 cannot carry (control characters other than
// tab, LF and CR; U+FFFE/U+FFFF; surrogates), or 0xFFFFFFFF for a byte that
// is not UTF-8. Empty when the whole text can be written.
std::optional<std::uint32_t> xml_unwritable(std::string_view text);

// Appends `<w:t>` pieces for text, `<w:tab/>` for a tab and `<w:br/>` for a
// line break (LF, CR or CR LF each count as one). REQUIRES: !xml_unwritable(text).
void append_run_content(std::string& out, std::string_view text);

// Appends text escaped for an element body or a double-quoted attribute.
void append_escaped(std::string& out, std::string_view text);

}  // namespace kartavel::docx
