/*
 * Registers GDAL's drivers once per process and, while an ErrorTrap lives, sends this thread's
 * GDAL messages to it through a pushed handler whose user data is the trap.
 */
#include "inspect/gdal_session.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

namespace kartavel::inspect {

void ensure_gdal() {
  static std::once_flag once;
  std::call_once(once, [] { GDALAllRegister(); });
}

ErrorTrap::ErrorTrap() {
  CPLPushErrorHandlerEx(
      [](CPLErr level, CPLErrorNum code, const char* text) { _on_error(static_cast<int>(level), code, text); },
      this);
  CPLErrorReset();
}

ErrorTrap::~ErrorTrap() { CPLPopErrorHandler(); }

void ErrorTrap::_on_error(int level, int, const char* text) {
  auto* self = static_cast<ErrorTrap*>(CPLGetErrorHandlerUserData());
  if (!self || !text) return;
  // Warnings (a field width GDAL adjusts, say) are no failure of the file.
  if (level >= CE_Failure) self->message_ = text;
  else if (level == CE_Warning) self->warning_ = text;
}

}  // namespace kartavel::inspect
