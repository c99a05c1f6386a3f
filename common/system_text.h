// Ukrainian wording for the operating system's error numbers, so that a
// message shown to the planner reads in one language. Every number the file
// and folder calls can return has its own wording; any other number is named
// in Ukrainian with its symbolic name, never in the system's English.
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
