// Nesting a reader need not walk. RapidJSON's reader keeps a few bytes for
// every open container, so a valid text nested millions of levels deep costs
// it memory in proportion, though a reader that refuses deep values anyway
// never looks at what lies that deep. deep_values() finds those parts; a
// caller replaces each by a 0 and blanks, the text's length and every
// offset staying the same.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace kartavel {

// Where each outermost container that opens more than `depth` levels deep
// begins and ends ([begin, end) offsets, ascending). The whole text is
// checked first, without recursion and at one bit per open level; a text
// that is not valid JSON by that check (stricter than the reader in places:
// a lone surrogate escape, a NUL byte) gives nothing, so that the reader
// meets the fault itself and names it as it always does.
std::vector<std::pair<std::size_t, std::size_t>> deep_values(std::string_view text, std::size_t depth);

// Replaces text[begin, end) by "0" and blanks.
void blank_value(std::string& text, std::size_t begin, std::size_t end);

}  // namespace kartavel
