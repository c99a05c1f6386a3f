// The one path by which texts enter the document's XML.
// xml_unwritable() finds the first character that XML 1.0 cannot carry;
// append_runs() escapes a checked text into run content, with tabs and line
// breaks as their own elements. REQUIRES: texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartavel::docx {

// The first code point XML 1.0 cannot carry (control characters other than
// tab, LF and CR; U+FFFE/U+FFFF; surrogates), or 0xFFFFFFFF for a byte that
// is not UTF-8. Empty when the whole text can be written.
std::optional<std::uint32_t> xml_unwritable(std::string_view text);

// How a message names what xml_unwritable() found: "U+0001", or "поза UTF-8"
// for a byte that is not UTF-8.
std::string unwritable_name(std::uint32_t cp);

// Appends `<w:t>` pieces for text, `<w:tab/>` for a tab and `<w:br/>` for a
// line break (LF, CR or CR LF each count as one). REQUIRES: !xml_unwritable(text).
void append_run_content(std::string& out, std::string_view text);

// Where a text rendered a slice at a time stands.
struct RunCursor {
  std::size_t at = 0;
  std::size_t piece_end = 0;  // of the <w:t> piece open, when in_piece
  bool in_piece = false;
};

// append_run_content() a slice at a time: appends from the cursor on until
// out holds at least `want` bytes (a slice may overshoot by a few KiB) or the
// text is done, and answers whether it is. The slices together are exactly
// what append_run_content() appends.
bool append_run_content(std::string& out, std::string_view text, RunCursor& cursor, std::size_t want);

// Appends text escaped for an element body or a double-quoted attribute.
void append_escaped(std::string& out, std::string_view text);

}  // namespace kartavel::docx
