// Numbers of any size in a JSON text read through RapidJSON. Its reader
// refuses a number beyond the double range ("Number too big") even when it
// hands numbers over as their source text, though JSON itself sets no limit.
// Such numbers are blanked before the read, the text's length and every
// offset staying the same, and their source text is found again afterwards.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kartavel {

struct BlankedNumbers {
  // The text with each such number replaced by "0" and spaces.
  std::string text;
};

// The source text of the number blanked at `start` in `original`, or nothing
// when no number was blanked there.
std::optional<std::string_view> blanked_number_source(std::string_view original, std::size_t start);

// The length of the JSON number -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)? at
// text[at], 0 when none starts there.
std::size_t json_number_length(std::string_view text, std::size_t at);

// Nothing when the text holds no number the reader would refuse: the common
// case costs one pass and no copy.
std::optional<BlankedNumbers> blank_huge_numbers(std::string_view text);

}  // namespace kartavel
