// A multiplicity read from the free text of an attribute's cardinality:
// "1", "0..1", "0..*", "1..*", "2..5", "*". Anything else is no multiplicity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kartavel::catalogue {

struct Multiplicity {
  std::uint64_t lower = 0;
  std::optional<std::uint64_t> upper;  // nullopt: unbounded ("*")

  // The canonical text: "n" when both bounds are n, else "lower..upper" with
  // "*" for no upper bound.
  std::string text() const;
  bool operator==(const Multiplicity&) const = default;
};

// Spaces around the bounds and the ".." are allowed; a lone "*" is 0..*.
// nullopt for anything else, for a bound beyond 64 bits, and for an upper
// bound below the lower.
std::optional<Multiplicity> parse_multiplicity(std::string_view text);

}  // namespace kartavel::catalogue
