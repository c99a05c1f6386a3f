/*
 * Round-trips bytes through ICU's UTF-16 string, whose UTF-8 conversion replaces each ill-formed
 * sequence.
 */
#include "layers/utf8.h"

#include <unicode/unistr.h>

namespace kartavel::layers {

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())))
      .toUTF8String(out);
  return out;
}

}  // namespace kartavel::layers
