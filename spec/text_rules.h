// Text rules of the specification document that depend on Unicode: the
// title page's upper case and the output file's name part; and the removal of
// "GM_" from geometry names. All take and give UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kartavel::spec {

// How much room a text needs, in code points: its longest line (LF, CR and
// CR LF end lines) and its longest word (runs between spaces, tabs and line
// ends). Of several texts, each figure is the largest.
struct TextExtent {
  std::size_t line = 0, word = 0;
  void take(std::string_view text);
};

// Default full case mapping, no locale: "ß" → "SS", "ﬁ" → "FI".
std::string upper_case(std::string_view text);

// Every code point that is not a letter or number (categories L, N), "_" or
// "-" becomes "_", one for one; then only the first 30 code points remain.
std::string file_name_part(std::string_view settlement);

// Removes every "GM_" in one pass from left to right; a "GM_" that only forms
// where a removal joins its neighbours stays.
std::string remove_gm(std::string_view geometry);

}  // namespace kartavel::spec
