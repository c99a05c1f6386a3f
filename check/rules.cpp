/*
 * Implements the two value rules: ListedCodes tells whether a text or number is among an
 * attribute's codes, and RangeRule tells whether a number or date lies in a field's range domain.
 * The ListedCodes constructor builds every table at once, and lookups then only read them. Codes
 * of up to 8 bytes are packed into 64-bit keys in one open-addressing table. Longer codes are
 * hashed with FNV-1a into another table. Codes that read as numbers are kept sorted, with a bitmap
 * when they are whole and close together. RangeRule turns dates into fixed-width text, so they
 * compare as text.
 */
#include "check/rules.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cctype>

namespace kartavel::check {
namespace {

// A code that reads whole as a finite decimal number ("101", "-3", "2.50").
std::optional<double> _number(std::string_view text) {
  // from_chars rejects leading blanks and a leading '+', and trailing text fails the end check, so
  // " 3", "+3" and "3a" are not numbers; "inf" and "nan" parse but fail isfinite.
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string _number_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

bool _digits(std::string_view text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

namespace {

// FNV-1a: cheap for the short codes of a list, and computable while a
// NUL-ended text is measured.
constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr std::uint64_t FNV_PRIME = 1099511628211ull;
// Whole-number codes spread over less than this many get a bit each.
constexpr double DENSE_SPAN = 1 << 20;

std::uint64_t _hash(std::string_view text) {
  std::uint64_t hash = FNV_OFFSET;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * FNV_PRIME;
  return hash;
}

// Returns the smallest power of two, at least 8, that is at least twice the entries: 5 codes give
// 16. The table stays at most half full, so a probe always reaches an empty slot, and a mask can
// replace division.
std::size_t _table_size(std::size_t entries) {
  std::size_t size = 8;
  while (size < entries * 2) size *= 2;
  return size;
}

}  // namespace

ListedCodes::ListedCodes(const std::vector<std::string>& codes) {
  short_ = std::all_of(codes.begin(), codes.end(), [](const std::string& code) { return code.size() <= SHORT_BYTES; });
  if (short_) {
    short_keys_.assign(_table_size(codes.size()), 0);
    // Keeps the top bits of key * GOLDEN: with 16 slots the shift is 60, so the slot is 0 to 15.
    short_shift_ = 64 - std::countr_zero(short_keys_.size());
  } else {
    slots_.assign(_table_size(codes.size()), 0);
  }
  for (const auto& code : codes) {
    if (short_) {
      std::uint64_t key = 0;
      // The first byte is lowest: "AB" packs to 0x4241.
      for (std::size_t i = 0; i < code.size(); ++i) key |= std::uint64_t{static_cast<unsigned char>(code[i])} << (8 * i);
      // 0 marks an empty slot, so the empty code is kept as a flag instead.
      if (key == 0) {
        empty_listed_ = true;
      } else if (!_find_short(key)) {
        std::size_t slot = (key * GOLDEN) >> short_shift_;
        while (short_keys_[slot] != 0) slot = (slot + 1) & (short_keys_.size() - 1);
        short_keys_[slot] = key;
      }
    } else if (const std::uint64_t hash = _hash(code); !_find(code, hash)) {
      texts_.push_back(code);
      hashes_.push_back(hash);
      std::size_t slot = hash & (slots_.size() - 1);
      while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
      // Stores the new index plus one, so 0 still means an empty slot.
      slots_[slot] = static_cast<std::uint32_t>(texts_.size());
    }
    // Numbers are gathered in either mode; -0 is stored as 0.
    if (const auto number = _number(code)) numbers_.push_back(*number == 0 ? 0.0 : *number);
  }
  std::sort(numbers_.begin(), numbers_.end());
  numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
  // Example: codes 101, 105 and 110 give a bitmap of 10 entries from 101, with ones at 0, 4 and 9;
  // has_number(105.0) reads entry 4.
  if (!numbers_.empty() && numbers_.back() - numbers_.front() < DENSE_SPAN &&
      std::all_of(numbers_.begin(), numbers_.end(), [](double n) { return n == std::floor(n); })) {
    whole_.assign(static_cast<std::size_t>(numbers_.back() - numbers_.front()) + 1, 0);
    for (const double n : numbers_) whole_[static_cast<std::size_t>(n - numbers_.front())] = 1;
  }
}

bool ListedCodes::_find(std::string_view value, std::uint64_t hash) const {
  // Probes from the hash's low bits until an empty slot; texts are compared only when the stored
  // hash matches.
  for (std::size_t slot = hash & (slots_.size() - 1); slots_[slot] != 0; slot = (slot + 1) & (slots_.size() - 1)) {
    const std::size_t at = slots_[slot] - 1;
    if (hashes_[at] == hash && texts_[at] == value) return true;
  }
  return false;
}

bool ListedCodes::has_text(std::string_view value) const {
  if (!short_) return _find(value, _hash(value));
  // In packed mode no code is longer than 8 bytes, so a longer value cannot be listed.
  if (value.size() > SHORT_BYTES) return false;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < value.size(); ++i) key |= std::uint64_t{static_cast<unsigned char>(value[i])} << (8 * i);
  return key == 0 ? empty_listed_ : _find_short(key);
}

bool ListedCodes::_has_long_text(const char* value) const {
  std::uint64_t hash = FNV_OFFSET;
  const char* end = value;
  // Hashes while looking for the NUL, so the text is read only once.
  for (; *end; ++end) hash = (hash ^ static_cast<unsigned char>(*end)) * FNV_PRIME;
  return _find(std::string_view(value, static_cast<std::size_t>(end - value)), hash);
}

// Used when whole_ is empty, that is, when some number is not whole or the span reaches
// DENSE_SPAN.
bool ListedCodes::_has_number_sorted(double value) const {
  // A NaN would pass binary_search's "not less" test.
  return !std::isnan(value) && std::binary_search(numbers_.begin(), numbers_.end(), value);
}

bool is_number_field(const std::string& ogr_type) {
  return ogr_type == "Integer" || ogr_type == "Integer64" || ogr_type == "Real";
}

std::optional<RangeRule::Moment> RangeRule::moment_of(std::string_view text) {
  // Needs "YYYY?MM?DD" with '-' or '/' as both separators, and _digits fails on a shorter text.
  // Example: "2024/03/01 10:00:00" becomes "2024-03-01T10:00:00".
  if (!_digits(text, 0, 4) || !_digits(text, 5, 2) || !_digits(text, 8, 2)) return std::nullopt;
  if ((text[4] != '-' && text[4] != '/') || text[7] != text[4]) return std::nullopt;
  Moment moment;
  const std::string_view zero_time = "T00:00:00";
  std::copy(text.begin(), text.begin() + 10, moment.begin());
  moment[4] = moment[7] = '-';
  std::copy(zero_time.begin(), zero_time.end(), moment.begin() + 10);
  if (text.size() == 10) return moment;
  // After the date, a 'T' or a space and HH:MM are required. Seconds are optional and stay "00"
  // when absent, and a fraction or zone after them is ignored.
  if ((text[10] != 'T' && text[10] != ' ') || !_digits(text, 11, 2) || text.size() < 16 || text[13] != ':' ||
      !_digits(text, 14, 2))
    return std::nullopt;
  std::copy(text.begin() + 11, text.begin() + 16, moment.begin() + 11);
  if (text.size() >= 19 && text[16] == ':' && _digits(text, 17, 2))
    std::copy(text.begin() + 17, text.begin() + 19, moment.begin() + 17);
  return moment;
}

std::optional<RangeRule> RangeRule::of(const inspect::FieldDomain& domain, const inspect::FieldFigures& field) {
  if (domain.kind != "range") return std::nullopt;
  RangeRule rule;
  rule.dates_ = field.type == "Date" || field.type == "DateTime";
  if (!rule.dates_ && !is_number_field(field.ogr_type)) return std::nullopt;
  const auto read = [&](const std::optional<inspect::RangeBound>& bound, std::optional<double>& number,
                        std::optional<Moment>& moment, bool& inclusive) {
    // A bound that is missing or holds neither value leaves that end open. A bound of the other
    // kind, such as a number for a date field, fails the read and so the whole rule.
    if (!bound || (!bound->number && !bound->text)) return true;  // an open end
    inclusive = bound->inclusive;
    if (!rule.dates_) {
      number = bound->number;
      return number.has_value();
    }
    moment = bound->text ? moment_of(*bound->text) : std::nullopt;
    return moment.has_value();
  };
  if (!read(domain.min, rule.min_, rule.min_moment_, rule.min_inclusive_) ||
      !read(domain.max, rule.max_, rule.max_moment_, rule.max_inclusive_))
    return std::nullopt;
  if (!rule.min_ && !rule.max_ && !rule.min_moment_ && !rule.max_moment_) return std::nullopt;
  return rule;
}

bool RangeRule::outside(double value) const {
  if (std::isnan(value)) return true;
  // An exclusive end rejects the bound itself: for (0; +∞), 0 is outside and 0.5 is inside.
  if (min_ && (min_inclusive_ ? value < *min_ : value <= *min_)) return true;
  if (max_ && (max_inclusive_ ? value > *max_ : value >= *max_)) return true;
  return false;
}

bool RangeRule::outside(std::string_view date) const {
  const auto moment = moment_of(date);
  // Moments are fixed-width text, so comparing the arrays orders them by time.
  if (!moment) return true;
  if (min_moment_ && (min_inclusive_ ? *moment < *min_moment_ : *moment <= *min_moment_)) return true;
  if (max_moment_ && (max_inclusive_ ? *moment > *max_moment_ : *moment >= *max_moment_)) return true;
  return false;
}

std::string RangeRule::text() const {
  // Dates as the planner writes them: DD.MM.YYYY, with HH:MM when not midnight.
  const auto date_text = [](const Moment& m) {
    // The moment "2024-03-01T10:30:00" reads as "01.03.2024 10:30".
    std::string out{m[8], m[9], '.', m[5], m[6], '.', m[0], m[1], m[2], m[3]};
    if (std::string_view(m.data() + 11, 8) != "00:00:00") {
      out += ' ';
      out.append(m.data() + 11, 5);
    }
    return out;
  };
  const bool has_min = min_ || min_moment_, has_max = max_ || max_moment_;
  // An open end always gets a round bracket and an infinity sign.
  std::string out = has_min && min_inclusive_ ? "[" : "(";
  out += !has_min ? "−∞" : min_ ? _number_text(*min_) : date_text(*min_moment_);
  out += "; ";
  out += !has_max ? "+∞" : max_ ? _number_text(*max_) : date_text(*max_moment_);
  out += has_max && max_inclusive_ ? "]" : ")";
  return out;
}

}  // namespace kartavel::check
