/*
 * Builds one window's operation table from a copy of the app's extra operations plus two
 * argument-free window actions; every other call goes straight to the app.
 */
#include "shell/window_operations.h"

#include <utility>

namespace kartavel::shell {

WindowOperations::WindowOperations(Operations& app, WindowActions actions)
    : app_(app), extra_(app.extra_operations()) {
  // The app's own operations keep their names.
  extra_.emplace("close_window", Operation{0, [close = std::move(actions.close)](const Args&, Settle settle) {
                   // Answers first; an empty action is skipped.
                   settle(std::nullopt);
                   if (close) close();
                 }});
  extra_.emplace("cancel_close", Operation{0, [cancel = std::move(actions.cancel_close)](const Args&, Settle settle) {
                   settle(std::nullopt);
                   if (cancel) cancel();
                 }});
}

}  // namespace kartavel::shell
