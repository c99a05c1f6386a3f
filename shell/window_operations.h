// The operations the page of one window sees: the app's own (PageAPI) and
// the window's, which only the shell that shows the page can carry out:
//   close_window()  -> null; the window closes for real. The page calls it
//                      once it has asked about unsaved changes (the shell
//                      sent "close-requested" when the planner closed it).
//   cancel_close()  -> null; the planner chose to stay: the next close is
//                      asked about again rather than closing at once.
// Each window action runs on the window's thread after its call is answered.
#pragma once

#include "shell/bridge.h"

#include <functional>

namespace kartavel::shell {

inline constexpr const char* CLOSE_REQUESTED = "close-requested";
// The window goes without asking (a session's end, a signal): the page
// writes its draft and calls close_window(), or the window goes anyway
// after FORCED_CLOSE_GRACE.
inline constexpr const char* CLOSE_FORCED = "close-forced";

struct WindowActions {
  std::function<void()> close;
  std::function<void()> cancel_close;
};

class WindowOperations final : public Operations {
 public:
  // REQUIRES: app outlives this object.
  WindowOperations(Operations& app, WindowActions actions);

  std::string generate(const std::string& payload_json) override { return app_.generate(payload_json); }
  std::string import_geojson() override { return app_.import_geojson(); }
  void open_file(const std::string& path) override { app_.open_file(path); }
  const OperationTable& extra_operations() const override { return extra_; }
  void connect(Notify notify) override { app_.connect(std::move(notify)); }

 private:
  Operations& app_;
  OperationTable extra_;
};

}  // namespace kartavel::shell
