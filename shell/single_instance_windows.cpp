// The Windows single instance: a named mutex says a start runs in this
// session; a named auto-reset event is its door bell.
#include "shell/single_instance.h"

#include <windows.h>

#include <string>

namespace kartavel::shell {

namespace {
// Local\: the user's own session; the names hold no secret.
const wchar_t* const MUTEX_NAME = L"Local\\Kartavel-instance";
const wchar_t* const KNOCK_NAME = L"Local\\Kartavel-knock";
}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::filesystem::path&) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, MUTEX_NAME);
  const bool first = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
  HANDLE knock = CreateEventW(nullptr, FALSE, FALSE, KNOCK_NAME);
  if (mutex && !first) {
    if (knock) {
      SetEvent(knock);
      CloseHandle(knock);
    }
    CloseHandle(mutex);
    return nullptr;
  }
  // No mutex could be made: an instance that guards nothing, so the app still runs.
  return std::unique_ptr<SingleInstance>(new SingleInstance(mutex, knock));
}

SingleInstance::~SingleInstance() {
  if (quit_) SetEvent(static_cast<HANDLE>(quit_));
  if (listener_.joinable()) listener_.join();
  for (void* handle : {quit_, knock_, mutex_})
    if (handle) CloseHandle(static_cast<HANDLE>(handle));
}

void SingleInstance::listen(std::function<void()> on_knock) {
  on_knock_ = std::move(on_knock);
  if (!knock_) return;
  quit_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!quit_) return;
  listener_ = std::thread([this] {
    const HANDLE waits[] = {static_cast<HANDLE>(quit_), static_cast<HANDLE>(knock_)};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      try {
        on_knock_();
      } catch (...) {
        // a page that could not be shown again is not worth ending for
      }
    }
  });
}

}  // namespace kartavel::shell
