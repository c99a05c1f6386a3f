/*
 * Tests open_file against a fake xdg-open put first on PATH. The script writes its pid, then
 * writes its arguments to a .tmp file and renames it, so the record file appears only once it is
 * whole. Each test pumps the default GLib main context until the record exists and the opener can
 * no longer be found, then checks that no zombie children remain. The cases cover shell-unsafe
 * paths arriving as one argument, a NUL byte preventing any spawn, and failed starts or nonzero
 * exits reaching the report callback.
 */
#include "shell/open_file.h"

#include "process_table.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the default main context (where openers are reaped) until done()
// holds or the time is up.
bool run_until(const std::function<bool()>& done, std::chrono::seconds timeout = 20s) {
  // Checks done() before each pass, then runs one non-blocking iteration of the default context
  // and sleeps 5 ms. It returns false as soon as the deadline has passed.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return true;
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Processes in state 'Z' whose parent is this test process are children that exited but were not
// yet reaped.
std::vector<pid_t> zombie_children() {
  std::vector<pid_t> zombies;
  for (const auto& process : testing::list_processes()) {
    if (process.state == 'Z' && process.parent == getpid()) zombies.push_back(process.pid);
  }
  return zombies;
}

// A stand-in "xdg-open" first on PATH that records its arguments (NUL
// separated) and its pid, then exits with KARTAVEL_TEST_EXIT (0 when unset).
class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the folder name keeps concurrent test processes apart, and remove_all clears
    // anything a previous run left.
    dir_ = fs::temp_directory_path() / ("kartavel-open-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
    record_ = dir_ / "record";
    std::ofstream(dir_ / "bin" / "xdg-open")
        << "#!/bin/sh\n"
           "printf '%s' \"$$\" > \"$KARTAVEL_TEST_RECORD.pid\"\n"
           "printf '%s\\0' \"$@\" > \"$KARTAVEL_TEST_RECORD.tmp\"\n"
           "mv \"$KARTAVEL_TEST_RECORD.tmp\" \"$KARTAVEL_TEST_RECORD\"\n"
           "exit \"${KARTAVEL_TEST_EXIT:-0}\"\n";
    // owner_all includes execute permission, which exec needs to run the script.
    fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    // getenv may return null, so an unset PATH is saved as empty and TearDown still has a value to
    // restore.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir_ / "bin").string() + ":" + old_path_).c_str(), 1);
    setenv("KARTAVEL_TEST_RECORD", record_.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("KARTAVEL_TEST_RECORD");
    unsetenv("KARTAVEL_TEST_EXIT");
    fs::remove_all(dir_);
  }

  // The arguments the opener got, once it has run and been reaped.
  std::vector<std::string> arguments_after_reaping() {
    // Waits for the record, reads the opener's pid, then waits until read_process no longer finds
    // it (pid 0), which means it has been reaped.
    EXPECT_TRUE(run_until([&] { return fs::exists(record_); })) << "the opener never ran";
    const pid_t opener = std::stoi(read_all(record_.string() + ".pid"));
    EXPECT_TRUE(run_until([&] { return testing::read_process(opener).pid == 0; }))
        << "opener " << opener << " stays in state " << testing::read_process(opener).state;
    EXPECT_TRUE(zombie_children().empty());
    std::vector<std::string> args;
    std::istringstream all(read_all(record_));
    // Splitting on '\0' gives back each argument exactly, including spaces, quotes and newlines.
    for (std::string arg; std::getline(all, arg, '\0');) args.push_back(arg);
    return args;
  }

  fs::path dir_, record_;
  std::string old_path_;
};

TEST_F(OpenFileTest, HandsTheWholePathAsOneArgumentWithNoShell) {
  const std::string paths[] = {
      "/tmp/Специфікація_Київ \"quoted\" 'single' $(touch /tmp/kartavel-pwned); rm -rf ~ `id` & | > *.docx",
      "/tmp/no such folder/missing.docx",
  };
  for (const auto& path : paths) {
    // Removing the record first makes the wait see only this call's opener.
    fs::remove(record_);
    open_file(path);
    EXPECT_EQ(arguments_after_reaping(), std::vector<std::string>{path});
  }
  // If any shell had parsed the first path, its touch would have made this file.
  EXPECT_FALSE(fs::exists("/tmp/kartavel-pwned"));
}

TEST_F(OpenFileTest, APathWithANulByteOpensNothing) {
  // Cut at the NUL, this would open /tmp/a.docx instead of the path given.
  open_file(std::string("/tmp/a.docx\0.evil", 16));
  // Counts the processes whose parent is this one, right after the call and without running the
  // main loop, so any spawned opener would still be counted.
  const auto children = [] {
    int count = 0;
    for (const auto& process : testing::list_processes()) count += process.parent == getpid();
    return count;
  };
  EXPECT_EQ(children(), 0);
  EXPECT_FALSE(fs::exists(record_.string() + ".pid"));
}

TEST_F(OpenFileTest, ReturnsNormallyWhenNoOpenerCanStart) {
  // PATH now names a folder that does not exist, so no xdg-open can be found and the spawn fails
  // at once.
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  open_file("/tmp/x.docx");
  EXPECT_TRUE(zombie_children().empty());
}

// What xdg-open's exit says reaches the caller once it is reaped; a
// success says nothing.
TEST_F(OpenFileTest, ReportsAFailingOpenerByItsExitCode) {
  // Exit 0 reports nothing; each nonzero exit code is reported as it is.
  const struct {
    const char* exit;
    std::optional<int> reported;
  } cases[] = {{"0", std::nullopt}, {"2", 2}, {"3", 3}, {"4", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit);
    fs::remove(record_);
    setenv("KARTAVEL_TEST_EXIT", c.exit, 1);
    std::vector<int> reports;
    open_file("/tmp/x.docx", [&](int code) { reports.push_back(code); });
    arguments_after_reaping();
    // Reaping and reporting are one step of the main loop.
    EXPECT_EQ(reports, c.reported ? std::vector<int>{*c.reported} : std::vector<int>{});
  }
}

TEST_F(OpenFileTest, ReportsAnOpenerThatCannotStart) {
  setenv("PATH", (dir_ / "empty").c_str(), 1);
  std::vector<int> reports;
  open_file("/tmp/x.docx", [&](int code) { reports.push_back(code); });
  // A failed start is reported with -1 during open_file itself, with no main-loop iteration.
  EXPECT_EQ(reports, std::vector<int>{-1});
}

}  // namespace
}  // namespace kartavel::shell
