// Start-up of the real app, measured from outside: exec to page loaded
// (the bench page calls PageAPI.open_file on load, which runs a stand-in
// opener that leaves a mark), then the idle PSS summed over the app and
// every web-engine process it started. Needs a display (run under xvfb-run).
#include "tests/support/process_table.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto IDLE_WAIT = 3s;
constexpr auto LOAD_TIMEOUT = 30s;

constexpr auto SHIPPED_PAGE_SETTLE = 6s;

// A private copy of the app folder (BASE_DIR follows the executable) with
// the page files of page_dir, and a stand-in opener first on PATH.
struct Sandbox {
  fs::path root = fs::temp_directory_path() / ("kartavel-bench-" + std::to_string(getpid()));
  fs::path app = root / "app";
  fs::path marker = root / "loaded";

  explicit Sandbox(const fs::path& page_dir) {
    fs::remove_all(root);
    fs::create_directories(app);
    fs::create_directories(root / "bin");
    fs::copy_file(KARTAVEL_APP_EXE, app / "kartavel");
    for (const auto& file : fs::directory_iterator(page_dir)) {
      if (file.is_regular_file() && file.path().filename() != "kartavel") {
        fs::copy_file(file, app / file.path().filename());
      }
    }
    std::ofstream(root / "bin" / "xdg-open") << "#!/bin/sh\n: > \"" << marker.string() << "\"\n";
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
  }
  ~Sandbox() { fs::remove_all(root); }
};

// The app and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  const auto processes = kartavel::testing::list_processes();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& process : processes) {
      if (process.parent == tree[i]) tree.push_back(process.pid);
    }
  }
  return tree;
}

double pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string key; rollup >> key;) {
    double value = 0;
    if (key == "Pss:" && rollup >> value) return value;
  }
  return 0;
}

// Starts the app in the sandbox for each iteration. With the bench page,
// the iteration time is exec to page loaded; with another page (which
// leaves no mark) it is a fixed settle time. Then the idle PSS is taken.
void run_app(benchmark::State& state, const fs::path& page_dir, bool page_marks_load) {
  Sandbox sandbox(page_dir);
  // Orphaned engine processes come back to us, so every one is reaped.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::string path = "PATH=" + (sandbox.root / "bin").string() + ":" + std::getenv("PATH");
  std::vector<std::string> env_text{path, "GSETTINGS_BACKEND=memory"};
  for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME", "XDG_RUNTIME_DIR"}) {
    if (const char* value = std::getenv(name)) env_text.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& text : env_text) envp.push_back(text.data());
  envp.push_back(nullptr);
  const std::string exe = (sandbox.app / "kartavel").string();
  char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};

  double pss_mib = 0, processes = 0;
  for (auto _ : state) {
    fs::remove(sandbox.marker);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t app = 0;
    const auto start = Clock::now();
    if (posix_spawn(&app, exe.c_str(), nullptr, &attr, argv, envp.data()) != 0) {
      state.SkipWithError("cannot start the app");
      break;
    }
    posix_spawnattr_destroy(&attr);
    if (page_marks_load) {
      while (!fs::exists(sandbox.marker) && Clock::now() - start < LOAD_TIMEOUT) std::this_thread::sleep_for(1ms);
      if (!fs::exists(sandbox.marker)) {
        kill(-app, SIGKILL);
        state.SkipWithError("the page never loaded");
        break;
      }
    } else {
      std::this_thread::sleep_for(SHIPPED_PAGE_SETTLE);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    std::this_thread::sleep_for(IDLE_WAIT);
    double kib = 0;
    const auto tree = process_tree(app);
    for (pid_t pid : tree) kib += pss_kib(pid);
    pss_mib = kib / 1024;
    processes = static_cast<double>(tree.size());
    kill(-app, SIGTERM);
    for (pid_t pid : tree) kill(pid, SIGTERM);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
  }
  state.counters["idle_pss_MiB"] = pss_mib;
  state.counters["processes"] = processes;
}

void BM_StartToPageLoaded(benchmark::State& state) { run_app(state, BENCH_PAGE_DIR, true); }

// The page the build ships (resources/), for its idle memory only.
void BM_IdleWithShippedPage(benchmark::State& state) { run_app(state, KARTAVEL_APP_DIR, false); }

}  // namespace

BENCHMARK(BM_StartToPageLoaded)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWithShippedPage)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
