#include "common/utf8.h"

namespace kartavel::utf8 {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed (or surrogate) sequence at text[i] and its
// code point; 0 and the length of the maximal ill-formed subpart otherwise.
std::size_t decode(std::string_view text, std::size_t i, char32_t& cp, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  std::size_t n = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms; ED's surrogates stay decodable
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  // ED A0..BF starts an encoded surrogate: decoded when whole, otherwise
  // ill-formed from its second byte on, as the lead alone.
  const bool surrogate = lead == 0xED && i + 1 < text.size() && byte(i + 1) > 0x9F;
  std::size_t k = 1;
  for (; k < n && i + k < text.size(); ++k) {
    const unsigned char c = byte(i + k);
    if (k == 1 ? (c < lo || c > hi) : !is_continuation(c)) break;
  }
  if (k < n) {
    bad = surrogate ? 1 : k;
    return 0;
  }
  cp = lead & (0x7F >> n);
  for (k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
  return n;
}

}  // namespace

char32_t next(std::string_view text, std::size_t& i) {
  char32_t cp = 0;
  std::size_t bad = 0;
  const std::size_t n = decode(text, i, cp, bad);
  i += n > 0 ? n : bad;
  return n > 0 ? cp : INVALID;
}

bool is_valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {  // the common case, kept fast
      ++i;
      continue;
    }
    const char32_t cp = next(text, i);
    if (cp == INVALID || is_surrogate(cp)) return false;
  }
  return true;
}

std::string repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    std::size_t bad = 0;
    const std::size_t n = decode(bytes, i, cp, bad);
    if (n > 0 && !is_surrogate(cp)) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // An encoded surrogate's lead stands alone: its second byte is
      // already outside what ED may start.
      i += n > 0 ? 1 : bad;
    }
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace kartavel::utf8
