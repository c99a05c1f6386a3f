// The present moment as the planner's clock shows it: the one place the
// program turns the time into local wall-clock text.
#pragma once

#include <string>

namespace kartavel {

// The local time now, written by std::strftime's format.
// REQUIRES: the text format gives fits in 63 bytes.
std::string local_time_text(const char* format);

}  // namespace kartavel
