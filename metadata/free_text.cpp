/*
 * Reads two things out of free text with byte scanners: the single EPSG code a text names, and a
 * geographic box written as four numbers. box_of_text gathers its numbers and hands them to
 * box_of_numbers, which checks the ranges and writes each bound as decimal text. Tags are matched
 * ignoring the case of ASCII letters only. Any byte of a multi-byte UTF-8 character counts as part
 * of a word, so a tag or number glued to a Cyrillic word is not taken.
 */
#include "metadata/free_text.h"

#include <charconv>
#include <cmath>
#include <set>
#include <vector>

namespace kartavel::metadata {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// A byte of a letter or digit: ASCII ones and every byte of a multi-byte
// UTF-8 character (Cyrillic letters, mostly).
bool is_word_byte(char c) {
  return is_digit(c) || is_ascii_letter(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

// Compares the last tail.size() bytes of text with tail, upper-casing only a–z in text. So tail
// must be given in upper case: "epsg:" matches "EPSG:".
bool ends_with_ignoring_case(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  text.remove_prefix(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != tail[i]) return false;
  }
  return true;
}

std::size_t find_ignoring_case(std::string_view text, std::string_view upper, std::size_t from) {
  for (std::size_t at = from; at + upper.size() <= text.size(); ++at)
    if (ends_with_ignoring_case(text.substr(0, at + upper.size()), upper)) return at;
  return std::string_view::npos;
}

// A range sign after a code: "-", "–", "—" or "..".
bool starts_range(std::string_view rest) {
  return rest.starts_with("-") || rest.starts_with("\u2013") || rest.starts_with("\u2014") || rest.starts_with("..");
}

std::string_view trimmed_end(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> epsg_code(std::string_view text) {
  constexpr std::string_view TAG = "EPSG:";
  constexpr std::size_t MAX_DIGITS = 9;  // codes have at most six; more is no code
  std::set<std::string> codes;
  // Each occurrence is judged on its own, and a skipped one does not end the search, so
  // "EPSG:9821–9865 (EPSG:5563)" still yields "5563".
  for (std::size_t at = 0; (at = find_ignoring_case(text, TAG, at)) != std::string_view::npos;) {
    const std::size_t tag_at = at;
    at += TAG.size();
    if (tag_at > 0 && is_word_byte(text[tag_at - 1])) continue;  // "XEPSG:" is another word
    std::size_t i = at;
    if (i < text.size() && text[i] == ':') ++i;  // the URN form "EPSG::5563"
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == first || i - first > MAX_DIGITS) continue;
    std::string_view digits = text.substr(first, i - first);
    std::size_t after = i;
    while (after < text.size() && text[after] == ' ') ++after;
    if (starts_range(text.substr(after))) continue;
    // Drops leading zeros but keeps at least one digit. "0055" becomes "55". For "000",
    // find_first_not_of gives npos, the minimum picks index 2, and "0" is left.
    digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    codes.emplace(digits);
  }
  // The set merges repeats, so "EPSG:5563 … epsg:05563" counts as one code. Two different codes,
  // or none, give nothing.
  if (codes.size() != 1) return std::nullopt;
  return *codes.begin();
}

std::string without_epsg_tag(std::string_view text) {
  const std::string_view whole = trimmed_end(text);
  if (!whole.ends_with(')')) return std::string(text);
  // Only the last opening parenthesis is looked at. It qualifies when "EPSG:" appears anywhere
  // after it, so "Name (see EPSG:5563)" also becomes "Name".
  const std::size_t open = whole.rfind('(');
  if (open == std::string_view::npos ||
      find_ignoring_case(whole.substr(open), "EPSG:", 0) == std::string_view::npos)
    return std::string(text);
  return std::string(trimmed_end(whole.substr(0, open)));
}

std::optional<Box> box_of_text(std::string_view text) {
  std::vector<std::string_view> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) ++i;
    std::string_view before = text.substr(0, start);
    if (!before.empty() && (is_word_byte(before.back()) || before.back() == '.')) continue;  // inside a word
    if (ends_with_ignoring_case(before, "EPSG:") || ends_with_ignoring_case(before, "EPSG::")) continue;
    // A minus is a sign unless it joins a word to the number ("WGS-84", "УСК-2000").
    const bool joined = !before.empty() && before.back() == '-';
    // After a space, as in " -30.5", the minus is a sign and joins the token. In "WGS-84" the byte
    // before the minus is a letter, so the minus is dropped and the text before it is checked for
    // WGS.
    const bool minus = joined && (before.size() == 1 || !is_word_byte(before[before.size() - 2]));
    if (joined) before.remove_suffix(1);
    if (ends_with_ignoring_case(trimmed_end(before), "WGS")) continue;  // "WGS 84" is a name
    std::string_view token = text.substr(start - (minus ? 1 : 0), i - start + (minus ? 1 : 0));
    // Only one trailing point is taken as punctuation. "50.59." becomes "50.59", while "5.." still
    // ends with a point after this and makes the whole text answer nothing.
    if (token.ends_with('.')) token.remove_suffix(1);  // a sentence's end
    const std::size_t point = token.find('.');
    if (token.ends_with('.') || (point != std::string_view::npos && token.find('.', point + 1) != std::string_view::npos))
      return std::nullopt;  // "1.2.3": no number, and no box
    numbers.push_back(token);
  }
  if (numbers.size() != 4) return std::nullopt;
  double v[4];
  for (std::size_t k = 0; k < 4; ++k) {
    const auto [end, ec] = std::from_chars(numbers[k].data(), numbers[k].data() + numbers[k].size(), v[k]);
    if (ec != std::errc() || end != numbers[k].data() + numbers[k].size()) return std::nullopt;
  }
  if (v[0] > v[2]) return std::nullopt;
  return box_of_numbers(v[0], v[1], v[2], v[3]);
}

std::optional<Box> box_of_numbers(double west, double south, double east, double north) {
  // A billionth of a degree is a tenth of a millimetre: more says nothing,
  // and schema validators need not take more than 18 digits.
  constexpr int DECIMALS = 9;
  const auto longitude = [](double d) { return std::isfinite(d) && d >= -180 && d <= 180; };
  const auto latitude = [](double d) { return std::isfinite(d) && d >= -90 && d <= 90; };
  if (!longitude(west) || !longitude(east) || !latitude(south) || !latitude(north) || south > north)
    return std::nullopt;
  // Fixed notation with nine decimals, then trailing zeros and a bare point are cut. 30.2394 gives
  // "30.239400000", then "30.2394". 180 gives "180.000000000", then "180": the cut stops at the
  // point.
  const auto decimal = [](double d) {
    char buffer[32];  // "-180." and the decimals
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, DECIMALS);
    std::string text(buffer, result.ptr);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    // A tiny negative such as -1e-10 rounds to "-0.000000000", trims to "-0", and is written as
    // "0".
    return text == "-0" ? std::string("0") : text;
  };
  return Box{decimal(west), decimal(south), decimal(east), decimal(north)};
}

}  // namespace kartavel::metadata
