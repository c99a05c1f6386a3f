// The answer form {"error": "<message>"} that operations give the page.
#pragma once

#include <string>
#include <string_view>

namespace kartavel {

std::string error_json(std::string_view message);

}  // namespace kartavel
