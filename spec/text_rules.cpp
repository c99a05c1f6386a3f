/*
 * Implements the Unicode text rules with ICU. upper_case converts UTF-8 to UTF-16 and back around
 * a root-locale toUpper. file_name_part walks the text code point by code point with U8_NEXT.
 * remove_gm scans bytes, and TextExtent::take counts code points by skipping UTF-8 continuation
 * bytes. The functions share no state.
 */
#include "spec/text_rules.h"

#include <algorithm>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kartavel::spec {

namespace {
constexpr int FILE_NAME_CODE_POINTS = 30;
}

std::string upper_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale applies no language rules (no Turkish dotted I and the like).
  s.toUpper(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string file_name_part(std::string_view settlement) {
  std::string out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(settlement.data());
  const auto length = static_cast<int32_t>(settlement.size());
  int32_t i = 0;
  // kept counts the code points emitted, so at most 30 remain. For example, "Кам'янське" keeps its
  // letters and turns the apostrophe into one "_", giving "Кам_янське".
  for (int kept = 0; i < length && kept < FILE_NAME_CODE_POINTS; ++kept) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    // U8_NEXT gives a negative c for an ill-formed sequence, so c >= 0 sends those bytes to a
    // single "_" without looking up a category.
    const bool keep = c == '_' || c == '-' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)));
    if (keep) {
      out.append(settlement, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    } else {
      out += '_';
    }
  }
  return out;
}

std::string remove_gm(std::string_view geometry) {
  constexpr std::string_view GM = "GM_";
  std::string out;
  out.reserve(geometry.size());
  std::size_t start = 0;
  // Searching resumes after each removed "GM_", so "GGM_M_" becomes "GM_": an occurrence formed by
  // the join is never searched again.
  for (std::size_t at = geometry.find(GM); at != std::string_view::npos; at = geometry.find(GM, start)) {
    out.append(geometry, start, at - start);
    start = at + GM.size();
  }
  out.append(geometry, start, std::string_view::npos);
  return out;
}

void TextExtent::take(std::string_view text) {
  std::size_t in_line = 0, in_word = 0;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      in_line = in_word = 0;
    } else if (c == ' ' || c == '\t') {
      ++in_line;
      in_word = 0;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // a code point starts
      line = std::max(line, ++in_line);
      word = std::max(word, ++in_word);
    }
  }
}

}  // namespace kartavel::spec
