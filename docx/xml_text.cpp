/*
 * Checks texts and escapes them for WordprocessingML run content. xml_unwritable() steps over
 * printable ASCII bytes directly and decodes everything else into a code point before testing it.
 * append_run_content() splits a text at tabs and line breaks into <w:t> pieces and break elements;
 * its sliced form keeps its place in a RunCursor so that a caller can stop once its buffer is full
 * and resume later.
 */
#include "docx/xml_text.h"

#include <algorithm>
#include <cstdio>

#include "common/utf8.h"

namespace kartavel::docx {

namespace {

bool xml_can_carry(std::uint32_t cp) {
  // Below 0x20, only tab, LF and CR are allowed.
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp != utf8::INVALID;
}

// The least a slice takes, so that a text goes in few slices.
constexpr std::size_t MIN_SLICE = 4096;

}  // namespace

std::optional<std::uint32_t> xml_unwritable(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80) {  // the common case, kept fast
      ++i;
      continue;
    }
    const std::uint32_t cp = utf8::next(text, i);
    if (!xml_can_carry(cp)) return cp;
  }
  return std::nullopt;
}

std::string unwritable_name(std::uint32_t cp) {
  if (cp == utf8::INVALID) return "поза UTF-8";
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", cp);
  return code;
}

// The apostrophe is left as it is because attributes are always double-quoted.
void append_escaped(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      default: continue;
    }
    out.append(text, start, i - start);
    out += entity;
    start = i + 1;
  }
  out.append(text, start, text.size() - start);
}

void append_run_content(std::string& out, std::string_view text) {
  RunCursor cursor;
  append_run_content(out, text, cursor, static_cast<std::size_t>(-1));
}

bool append_run_content(std::string& out, std::string_view text, RunCursor& c, std::size_t want) {
  while (out.size() < want) {
    if (c.in_piece) {
      // Each slice takes at least MIN_SLICE bytes, so even when only 10 more are wanted up to 4096
      // source bytes are taken, and escaping can make them longer still.
      const std::size_t take = std::min(c.piece_end - c.at, std::max(want - out.size(), MIN_SLICE));
      append_escaped(out, text.substr(c.at, take));
      c.at += take;
      if (c.at == c.piece_end) {
        out += "</w:t>";
        c.in_piece = false;
      }
    } else if (c.at == text.size()) {
      return true;
    } else if (text[c.at] == '\t') {
      out += "<w:tab/>";
      ++c.at;
    } else if (text[c.at] == '\n' || text[c.at] == '\r') {
      out += "<w:br/>";
      // A CR followed by LF is consumed together, so it yields a single <w:br/>.
      c.at += text.substr(c.at, 2) == "\r\n" ? 2 : 1;
    } else {
      // A piece runs to the next tab or line break; its edges say whether its spaces need keeping.
      c.piece_end = std::min(text.find_first_of("\t\n\r", c.at), text.size());
      // The piece is never empty here, because at is neither a break nor the end of the text, so
      // piece_end - 1 >= at. Leading or trailing spaces need xml:space="preserve" to survive.
      const bool edge_space = text[c.at] == ' ' || text[c.piece_end - 1] == ' ';
      out += edge_space ? "<w:t xml:space=\"preserve\">" : "<w:t>";
      c.in_piece = true;
    }
  }
  return !c.in_piece && c.at == text.size();
}

}  // namespace kartavel::docx
