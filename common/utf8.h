// UTF-8 as the whole product reads it: one decoder and one validity rule
// for the document's text, the page's messages, path texts and the probe.
// Well-formed means no overlong form, nothing above U+10FFFF, no sequence
// cut short and no encoded surrogate (U+D800..U+DFFF).
#pragma once

#include <string>
#include <string_view>

namespace kartavel::utf8 {

inline constexpr char32_t INVALID = 0xFFFFFFFF;

// Decodes the code point at text[i] and moves i past it. A malformed,
// overlong, cut-short or out-of-range sequence gives INVALID and moves i on
// by at least one byte. An encoded surrogate is decoded as such, so that a
// caller can name it; is_surrogate() tells it apart.
// REQUIRES: i < text.size().
char32_t next(std::string_view text, std::size_t& i);

inline bool is_surrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

bool is_valid(std::string_view text);

// The text with each ill-formed part replaced by U+FFFD (one per maximal
// ill-formed subpart, as Unicode recommends).
std::string repaired(std::string_view bytes);

void append(std::string& out, char32_t cp);

}  // namespace kartavel::utf8
