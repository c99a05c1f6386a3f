// Ukrainian wording for the operating system's error numbers, so that a
// message shown to the planner reads in one language. Unknown numbers fall
// back to the system's own text with the number.
#pragma once

#include <string>

namespace kartavel {

std::string system_error_text(int err);

#ifdef _WIN32
// The error number closest to a Win32 error code (GetLastError()), so that
// Windows failures are worded by the same table.
int errno_from_win32(unsigned long code);
#endif

}  // namespace kartavel
