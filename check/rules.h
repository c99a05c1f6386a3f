// The rules the check holds each value of a field to, apart from the pass
// that reads the values: an attribute's listed codes and a field's range
// domain. Each is built once per catalogue or layer and then asked once per
// value, without allocating; const lookups are safe from several threads.
#pragma once

#include "inspect/inspect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kartavel::check {

// The codes an attribute lists. A number field's value is listed when a code
// reads as the same number (101 and 101.0 both match "101" and "101.0"); any
// other field's value must equal a code's text exactly, letter case and
// spaces included.
class ListedCodes {
 public:
  explicit ListedCodes(const std::vector<std::string>& codes);

  bool has_text(std::string_view value) const;

  // The same for a text that ends at its NUL, read once. Inline, as the
  // check asks it for every value.
  bool has_text(const char* value) const {
    if (!short_) return _has_long_text(value);
    std::uint64_t key = 0;
    for (std::size_t i = 0; value[i]; ++i) {
      if (i == SHORT_BYTES) return false;  // longer than every code
      key |= std::uint64_t{static_cast<unsigned char>(value[i])} << (8 * i);
    }
    return key == 0 ? empty_listed_ : _find_short(key);
  }

  bool has_number(double value) const {
    if (whole_.empty()) return _has_number_sorted(value);
    const double offset = value - numbers_.front();
    // Also false for NaN, which fails every comparison.
    if (!(offset >= 0 && offset < static_cast<double>(whole_.size()))) return false;
    const auto at = static_cast<std::size_t>(offset);
    return static_cast<double>(at) == offset && whole_[at] != 0;
  }

 private:
  static constexpr std::size_t SHORT_BYTES = 8;
  static constexpr std::uint64_t GOLDEN = 0x9E3779B97F4A7C15ull;

  // An open-addressing table over the distinct codes: a lookup is one pass
  // over the value and, mostly, one slot; no allocation, no division.
  bool _find(std::string_view value, std::uint64_t hash) const;
  bool _find_short(std::uint64_t key) const {
    for (std::size_t slot = (key * GOLDEN) >> short_shift_; short_keys_[slot] != 0;
         slot = (slot + 1) & (short_keys_.size() - 1))
      if (short_keys_[slot] == key) return true;
    return false;
  }
  bool _has_long_text(const char* value) const;
  bool _has_number_sorted(double value) const;
  std::vector<std::string> texts_;
  std::vector<std::uint64_t> hashes_;  // of texts_, alike indexed
  std::vector<std::uint32_t> slots_;   // index into texts_ + 1; 0 is empty
  // When no code is longer than 8 bytes (classifier codes mostly are not),
  // each is packed into a number instead, its bytes in order: a lookup
  // then neither hashes bytes nor compares texts.
  bool short_ = false;
  bool empty_listed_ = false;         // "" packs to 0, the empty slot
  std::vector<std::uint64_t> short_keys_;  // 0 is empty
  int short_shift_ = 0;
  std::vector<double> numbers_;        // sorted, distinct
  // When every number is whole and they lie close together (class codes
  // mostly do): a bit per whole number from numbers_.front().
  std::vector<std::uint8_t> whole_;
};

// Whether a field of this GDAL type ("Integer", "Real", …) holds numbers
// that compare by value.
bool is_number_field(const std::string& ogr_type);

// A range domain a field's values must keep to: numbers for a number field,
// dates (compared as local time, any zone aside) for a date field.
class RangeRule {
 public:
  // nullopt when the domain is no range, has neither end, or its ends are
  // not of the field's kind (numbers for Integer/Real, dates for Date/DateTime).
  static std::optional<RangeRule> of(const inspect::FieldDomain& domain, const inspect::FieldFigures& field);

  bool dates() const { return dates_; }
  bool outside(double value) const;
  // A date or date-time as GDAL writes it ("2024/03/01 10:00:00") or in ISO
  // form; a text that is neither is outside.
  bool outside(std::string_view date) const;
  // The range as the planner reads it: "[1; 25]", "(0; +∞)", "[2020-01-01; 2030-12-31]".
  std::string text() const;

 private:
  // "YYYY-MM-DDTHH:MM:SS", zero time for a bare date; compares as text.
  using Moment = std::array<char, 19>;
  static std::optional<Moment> moment_of(std::string_view text);

  bool dates_ = false;
  std::optional<double> min_, max_;
  std::optional<Moment> min_moment_, max_moment_;
  std::optional<std::string> min_text_, max_text_;
  bool min_inclusive_ = true, max_inclusive_ = true;
};

}  // namespace kartavel::check
