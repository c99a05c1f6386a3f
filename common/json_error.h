// The one-key answers operations give the page: {"error": "<message>"}, and
// any other {"<key>": "<text>"} ({"path": …}, {"message": …}).
#pragma once

#include <string>
#include <string_view>

namespace kartavel {

std::string text_json(std::string_view key, std::string_view text);

std::string error_json(std::string_view message);

}  // namespace kartavel
