#include "common/json_numbers.h"

#include <algorithm>

namespace kartavel {

namespace {

// Below these the reader never overflows: it gives up only past about 308
// integer digits or a positive exponent above 308 (less the fraction's digits).
constexpr std::size_t SAFE_INTEGER_DIGITS = 300;
constexpr unsigned SAFE_EXPONENT = 300;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct NumberToken {
  std::size_t length = 0;  // 0: not a number by the JSON grammar
  bool huge = false;
};

// Reads -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)? at text[at].
NumberToken number_at(std::string_view text, std::size_t at) {
  std::size_t i = at;
  const std::size_t n = text.size();
  if (i < n && text[i] == '-') ++i;
  if (i >= n || !is_digit(text[i])) return {};
  const std::size_t integer_start = i;
  if (text[i] == '0') {
    ++i;
  } else {
    while (i < n && is_digit(text[i])) ++i;
  }
  bool huge = i - integer_start > SAFE_INTEGER_DIGITS;
  if (i + 1 < n && text[i] == '.' && is_digit(text[i + 1])) {
    i += 2;
    while (i < n && is_digit(text[i])) ++i;
  }
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < n && (text[j] == '+' || text[j] == '-')) negative = text[j++] == '-';
    if (j < n && is_digit(text[j])) {
      unsigned exponent = 0;
      for (; j < n && is_digit(text[j]); ++j)
        exponent = std::min(exponent * 10 + static_cast<unsigned>(text[j] - '0'), 100000u);
      huge = huge || (!negative && exponent > SAFE_EXPONENT);
      i = j;
    }
  }
  return {i - at, huge};
}

}  // namespace

std::optional<std::string_view> blanked_number_source(std::string_view original, std::size_t start) {
  // Exactly the numbers found huge were blanked; nothing is kept of where
  // they were, which would cost more than the text for a list of them.
  const NumberToken token = number_at(original, start);
  if (!token.huge) return std::nullopt;
  return original.substr(start, token.length);
}

std::size_t json_number_length(std::string_view text, std::size_t at) { return number_at(text, at).length; }

std::optional<BlankedNumbers> blank_huge_numbers(std::string_view text) {
  std::optional<BlankedNumbers> blanked;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') in_string = false;
      ++i;
    } else if (c == '"') {
      in_string = true;
      ++i;
    } else if (c == '-' || is_digit(c)) {
      const NumberToken token = number_at(text, i);
      if (token.huge) {
        if (!blanked) blanked.emplace().text.assign(text);
        blanked->text.replace(i, token.length, token.length, ' ');
        blanked->text[i] = '0';
      }
      i += std::max<std::size_t>(token.length, 1);
    } else {
      ++i;
    }
  }
  return blanked;
}

}  // namespace kartavel
