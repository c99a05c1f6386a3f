/*
 * Parses cardinality text into a Multiplicity and prints it back. Accepted forms are "*" (0..*),
 * "n" (n..n) and "a..b" where b is "*" or a number no smaller than a. Spaces are trimmed around
 * the whole text and around each side of "..". Anything else returns nullopt.
 */
#include "catalogue/multiplicity.h"

#include <charconv>

namespace kartavel::catalogue {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Decimal digits only: no sign, no point, nothing after them.
std::optional<std::uint64_t> bound(std::string_view text) {
  // The digit check rejects signs and inner spaces, and from_chars still fails when the value
  // overflows uint64, for example twenty nines.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string Multiplicity::text() const {
  // An unbounded upper never equals lower, so {1,1} gives "1", {2,5} gives "2..5" and {0,none}
  // gives "0..*".
  if (upper == lower) return std::to_string(lower);
  return std::to_string(lower) + ".." + (upper ? std::to_string(*upper) : "*");
}

std::optional<Multiplicity> parse_multiplicity(std::string_view text) {
  text = trimmed(text);
  if (text == "*") return Multiplicity{0, std::nullopt};
  const auto dots = text.find("..");
  if (dots == std::string_view::npos) {
    const auto exact = bound(text);
    if (!exact) return std::nullopt;
    return Multiplicity{*exact, *exact};
  }
  const auto lower = bound(trimmed(text.substr(0, dots)));
  const std::string_view upper_text = trimmed(text.substr(dots + 2));
  if (!lower) return std::nullopt;
  if (upper_text == "*") return Multiplicity{*lower, std::nullopt};
  const auto upper = bound(upper_text);
  // A reversed range such as "5..2" is rejected rather than swapped.
  if (!upper || *upper < *lower) return std::nullopt;
  return Multiplicity{*lower, *upper};
}

}  // namespace kartavel::catalogue
