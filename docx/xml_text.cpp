#include "docx/xml_text.h"

namespace kartavel::docx {

namespace {

constexpr std::uint32_t NOT_UTF8 = 0xFFFFFFFF;

// Decodes one code point at text[i], advancing i; NOT_UTF8 on a malformed,
// overlong or truncated sequence.
std::uint32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  std::uint32_t cp = 0;
  std::uint32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return NOT_UTF8;
  }
  if (i + extra >= text.size()) {  // truncated sequence
    i = text.size();
    return NOT_UTF8;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      i += k;
      return NOT_UTF8;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return (cp < min || cp > 0x10FFFF) ? NOT_UTF8 : cp;
}

bool xml_can_carry(std::uint32_t cp) {
  if (cp < 0x20) return cp == '\t' || cp == '\n' || cp == '\r';
  if (cp >= 0xD800 && cp <= 0xDFFF) return false;
  return cp != 0xFFFE && cp != 0xFFFF && cp != NOT_UTF8;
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
    const std::uint32_t cp = next_code_point(text, i);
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
