// The page's address: building a percent-encoded file:// URL from a path,
// and deciding whether an address is that very page (parsed, not prefixed).
// Requires an absolute path; both functions are free of any display.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kartavel::shell {

// Throws std::runtime_error when the path is not absolute.
std::string file_url(const std::filesystem::path& absolute_path);

// True when candidate names the same local file as page_url: same scheme,
// no host (or "localhost"), same decoded path after dot segments, same
// query; the fragment is ignored since it never leaves the document.
// Anything that fails to parse is not the page.
bool is_page_url(std::string_view candidate, std::string_view page_url);

}  // namespace kartavel::shell
