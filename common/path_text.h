// A file path's bytes as text the page can show and send back, and the
// way back to the very same bytes. Linux allows any bytes but NUL and "/"
// in a name, e.g. a folder named in CP1251 copied from an old archive;
// the page (JSON, JavaScript strings) holds only well-formed Unicode.
//
// The text is the path's UTF-8 wherever the path is UTF-8. Each byte that
// is not part of well-formed UTF-8 becomes one private-use code point,
// U+EF80 + (byte - 0x80), shown by the page as a placeholder box. So that
// the way back is never ambiguous, a path's own characters in that range
// U+EF80..U+EFFF (EE BE 80..EE BF BF) are written the same way, byte by
// byte. path_from_text(path_text(b)) == b for every byte string b.
#pragma once

#include <string>
#include <string_view>

namespace kartavel {

std::string path_text(std::string_view path_bytes);

// Other code points than U+EF80..U+EFFF go back as their UTF-8. Any text
// is accepted; one that did not come from path_text() still gives the
// bytes it spells.
std::string path_from_text(std::string_view text);

}  // namespace kartavel
