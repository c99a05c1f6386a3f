#include "docx/xml_text.h"

#include "common/utf8.h"

namespace kartavel::docx {

namespace {

bool xml_can_carry(std::uint32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp != utf8::INVALID;
}

void append_text_piece(std::string& out, std::string_view piece) {
  if (piece.empty()) return;
  const bool edge_space = piece.front() == ' ' || piece.back() == ' ';
  out += edge_space ? "<w:t xml:space=\"preserve\">" : "<w:t>";
  append_escaped(out, piece);
  out += "</w:t>";
}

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
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\t' && c != '\n' && c != '\r') continue;
    append_text_piece(out, text.substr(start, i - start));
    if (c == '\t') {
      out += "<w:tab/>";
    } else {
      out += "<w:br/>";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    start = i + 1;
  }
  append_text_piece(out, text.substr(start));
}

}  // namespace kartavel::docx
