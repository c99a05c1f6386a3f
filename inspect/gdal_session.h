// GDAL as the inspector uses it: drivers registered once per process, and
// GDAL's messages caught per thread instead of printed, so a failure can
// become a record's error.
#pragma once

#include <string>

namespace kartavel::inspect {

// Registers GDAL's drivers the first time it is called; any thread.
void ensure_gdal();

// While it lives, GDAL's messages on this thread are kept, not printed; it
// remembers the last failure. Lives on one thread; never copied.
class ErrorTrap {
 public:
  ErrorTrap();
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // The last failure's text since construction or clear(); empty if none.
  const std::string& message() const { return message_; }
  // The last warning's text likewise.
  const std::string& warning() const { return warning_; }
  void clear() {
    message_.clear();
    warning_.clear();
  }
  void clear_warning() { warning_.clear(); }

 private:
  static void _on_error(int level, int code, const char* text);
  std::string message_, warning_;
};

}  // namespace kartavel::inspect
