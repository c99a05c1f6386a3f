// A window program run as a child process with its own home: the app or
// the window driver, with HOME and the XDG data and cache folders inside a
// temp folder that outlives restarts, and lines exchanged over pipes.
// The child leads its own process group, so a kill takes the web engine's
// helper processes with it; whatever is still running is killed at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace kartavel::window_testing {

using namespace std::chrono_literals;

// HOME, XDG_DATA_HOME and XDG_CACHE_HOME for the runs of one test, removed
// with everything in it when the test ends.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_.path(); }
  std::filesystem::path data() const { return path() / "data"; }
  std::filesystem::path cache() const { return path() / "cache"; }
  std::filesystem::path home() const { return path() / "home"; }

 private:
  kartavel::testing::TempFolder root_{"kartavel-window"};
};

class AppProcess {
 public:
  AppProcess(const std::filesystem::path& program, const std::vector<std::string>& args, const TempHome& home);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // The next line the child prints, nullopt when it ends or times out first.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 30s);
  // Sends one line and returns the child's one-line answer.
  std::optional<std::string> ask(const std::string& line, std::chrono::milliseconds timeout = 30s);
  void send(const std::string& line);

  // The exit status once the child and every process of its group have
  // ended, nullopt on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = 30s);
  // SIGKILL to the child and every process of its group, then wait().
  void kill_all();
  // Sends a signal to the child alone, as the system does at a session's end.
  void signal(int number);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;
  std::optional<int> status_;  // once the child is reaped
  bool ended_ = false;          // once its whole group is gone
};

}  // namespace kartavel::window_testing
