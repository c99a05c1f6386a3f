/*
 * Starts a window program as a child that leads its own process group, with pipes on its stdin and
 * stdout and private data, cache and home folders. It then talks to the child in lines: send
 * writes one command, read_line buffers output until a newline or a deadline, and ask does both.
 * wait first reaps the child, then waits until no live member of its group remains, so ended_ also
 * covers its helpers. The destructor kills the whole group unless the run has ended, then closes
 * both pipe ends.
 */
#include "app_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace kartavel::window_testing {

namespace fs = std::filesystem;

// Creates the folders the child's environment will point to, so they exist before the program
// starts.
TempHome::TempHome() {
  for (const auto& folder : {data(), cache(), home()}) fs::create_directories(folder);
}

namespace {

// True while a process of the group still runs (zombies aside: they hold
// no files, and nothing here may reap them).
bool group_running(pid_t group) {
  std::error_code ignored;
  // Errors opening /proc are ignored, so an unreadable /proc counts as no running process.
  for (const auto& entry : fs::directory_iterator("/proc", ignored)) {
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
    const auto name_end = text.rfind(')');
    if (name_end == std::string::npos) continue;
    char state = 0;
    long parent = 0, process_group = 0;
    // Scanning starts after the last ')', so for "12 (a) b) S 1 12 ..." it reads " S 1 12" and
    // gets state S, parent 1 and group 12.
    if (std::sscanf(text.c_str() + name_end + 1, " %c %ld %ld", &state, &parent, &process_group) != 3) continue;
    if (process_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

}  // namespace

AppProcess::AppProcess(const fs::path& program, const std::vector<std::string>& args, const TempHome& home) {
  int in[2], out[2];
  // O_CLOEXEC keeps these pipe ends out of the executed program; dup2 clears the flag on the
  // copies made as stdin and stdout.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const std::string data = home.data().string(), cache = home.cache().string(), user = home.home().string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child becomes leader of a group whose id equals its pid, so kill(-pid_) and
    // group_running reach it and every helper it starts.
    setpgid(0, 0);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("HOME", user.c_str(), 1);
    // Keeps the toolkit's settings off the real user's store.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    execv(argv[0], argv.data());
    // Reached only when execv fails; exit status 127 reports that.
    _exit(127);
  }
  setpgid(pid_, pid_);  // also here, so a kill straight after start reaches the group
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
}

AppProcess::~AppProcess() {
  if (!ended_) kill_all();
  if (pid_ > 0) ::kill(-pid_, SIGKILL);  // helpers left behind, if any
  close(to_child_);
  close(from_child_);
}

std::optional<std::string> AppProcess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered lines are returned before polling again, so one read that holds several lines
    // serves several calls.
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left is worked out again on each pass, so EINTR retries and partial reads never
    // stretch the deadline.
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{from_child_, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t got = read(from_child_, buffer, sizeof buffer);
    // End of file or a read error gives nullopt, and any partial line stays in pending_.
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<size_t>(got));
  }
}

void AppProcess::send(const std::string& line) {
  // A newline inside the text would split it into two commands.
  if (line.find('\n') != std::string::npos) throw std::invalid_argument("a command is one line");
  const std::string text = line + "\n";
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t wrote = write(to_child_, text.data() + sent, text.size() - sent);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("the window program stopped reading");
    sent += static_cast<size_t>(wrote);
  }
}

std::optional<std::string> AppProcess::ask(const std::string& line, std::chrono::milliseconds timeout) {
  send(line);
  return read_line(timeout);
}

std::optional<int> AppProcess::wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polling for the end, not timing an assertion.
  while (!status_) {
    int status = 0;
    // WNOHANG keeps this check from blocking; once the child is reaped, status_ is set and later
    // calls skip this loop.
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    else if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    else std::this_thread::sleep_for(20ms);
  }
  // The engine's helpers close their files on their own once the app is
  // gone; the run is over when they have.
  while (!ended_) {
    if (!group_running(pid_)) ended_ = true;
    else if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    else std::this_thread::sleep_for(20ms);
  }
  // This is the raw waitpid status, not the exit code.
  return status_;
}

void AppProcess::signal(int number) { ::kill(pid_, number); }

void AppProcess::kill_all() {
  ::kill(-pid_, SIGKILL);
  // wait reaps the child and waits for the group to empty, setting ended_ unless its time runs out
  // first.
  wait();
}

}  // namespace kartavel::window_testing
