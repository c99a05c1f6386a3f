// Words the program writes that the page writes too, from the one list both
// read (resources/kartavel-words.js, embedded at build time): the forms of
// counted words and the Ukrainian names of listed codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kartavel::words {

// The Ukrainian name of `code` in the list `list` ("maintenance_frequency",
// "asNeeded" → "за потреби"); nullopt for a list or code not in it.
std::optional<std::string> label(std::string_view list, std::string_view code);

// The codes of a list, in the list's order; empty for an unknown list.
std::vector<std::string> codes(std::string_view list);

// The keys of the counted words, in the list's order.
std::vector<std::string> counted_keys();

#ifndef KARTAVEL_WORDS_NO_PLURALS
// The form of the counted word `key` for n by the Ukrainian plural rules
// (ICU's): "значень" for 5, "значення" for 364. Throws std::out_of_range for
// a key not in the list. Not in the Windows build, whose ICU has no locale data.
std::string form(std::int64_t n, std::string_view key);

// n and its word: "364 значення".
std::string counted(std::int64_t n, std::string_view key);
#endif

}  // namespace kartavel::words
