// A save killed at any moment leaves the old complete document or the new
// complete one, never a torn file; the next save into the folder sweeps away the
// temporary that the killed save left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/hardening/save_fixture.h"
#include "tests/support/zip_read.h"

namespace kartavel::testing {
namespace {

using Clock = std::chrono::steady_clock;

class CrashSafeSave : public SaveTest {};

// Tells when a save creates its temporary in the watched folder.
class TempWatch {
 public:
  explicit TempWatch(const fs::path& folder) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  ~TempWatch() {
    if (fd_ >= 0) close(fd_);
  }
  TempWatch(const TempWatch&) = delete;
  TempWatch& operator=(const TempWatch&) = delete;

  bool wait_for_temporary(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    alignas(inotify_event) char buf[4096];
    while (Clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      const ssize_t n = read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        if (ev->len && std::string_view(ev->name).ends_with(".tmp")) return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return false;
  }

 private:
  int fd_;
};

// Kills and reaps a child that a failed assertion would otherwise leave saving.
struct Reaper {
  pid_t pid = 0;
  ~Reaper() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
};

// Saves a and b alternately, forever, until killed.
[[noreturn]] void save_forever(const std::string& a, const std::string& b, const fs::path& base) {
  for (unsigned i = 0;; ++i)
    if (!save(i % 2 ? a : b, base).starts_with("ok:")) _exit(3);
}

TEST_F(CrashSafeSave, KilledSavesNeverTearTheTarget) {
  const std::string a = big_payload(200, 100, "А");
  const std::string b = big_payload(200, 100, "Б");
  // Same payload and date give the same bytes, so the two complete files are known.
  const fs::path refs = base_ / "refs";
  const std::string ok_a = save(a, refs / "a");
  const std::string ok_b = save(b, refs / "b");
  ASSERT_TRUE(ok_a.starts_with("ok:")) << ok_a;
  ASSERT_TRUE(ok_b.starts_with("ok:")) << ok_b;
  const std::string bytes_a = read_bytes(ok_a.substr(3));
  const std::string bytes_b = read_bytes(ok_b.substr(3));
  ASSERT_NE(bytes_a, bytes_b);

  const fs::path work = base_ / "work";
  const auto t0 = Clock::now();
  const std::string first = save(a, work);
  const auto one_save = Clock::now() - t0;
  ASSERT_TRUE(first.starts_with("ok:")) << first;
  const fs::path target = first.substr(3);
  const std::string target_name = target.filename().string();

  constexpr int ROUNDS = 40;
  int kills_mid_save = 0;  // rounds whose kill left a temporary behind
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The temporary lives for a few milliseconds of a save that mostly builds
    // in memory, so even rounds wait until it appears and kill 0-2 ms later;
    // odd rounds kill at moments spread over two and a half saves.
    const bool at_write = round % 2 == 0;
    TempWatch watch(work / "output");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(a, b, work);
    Reaper reaper{child};
    if (at_write) {
      ASSERT_TRUE(watch.wait_for_temporary(std::chrono::seconds(30))) << "no save began";
      std::this_thread::sleep_for(std::chrono::microseconds((round * 37 % ROUNDS) * 50));
    } else {
      std::this_thread::sleep_for(one_save * ((round * 37) % ROUNDS) / (ROUNDS / 2.5));
    }
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    reaper.pid = 0;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saving child stopped by itself, status " << status;

    ASSERT_TRUE(fs::exists(target)) << "the kill left no file at the target";
    const std::string now = read_bytes(target);
    ASSERT_NO_THROW(read_zip(target.string()));
    ASSERT_TRUE(now == bytes_a || now == bytes_b) << "torn target: " << now.size() << " bytes";
    for (const auto& name : names_in(work / "output"))
      if (name != target_name) ++kills_mid_save;
  }
  RecordProperty("kills_mid_save", kills_mid_save);
  EXPECT_GT(kills_mid_save, 0) << "no kill landed inside a save; the rounds proved nothing";

  // A temporary of a writer that is gone, as a killed save leaves it.
  const fs::path stray = work / "output" / ("." + target_name + ".abandoned234.tmp");
  write_bytes(stray, bytes_b.substr(0, bytes_b.size() / 2));
  ASSERT_TRUE(save(b, work).starts_with("ok:"));
  EXPECT_EQ(names_in(work / "output"), std::vector<std::string>{target_name});
  EXPECT_EQ(read_bytes(target), bytes_b);
}

// Any save into the folder sweeps temporaries whose writer is gone, of any
// document; a writer holds a lock on its temporary, so one that is locked
// belongs to a save in progress and stays, as does anything not named
// like a temporary.
TEST_F(CrashSafeSave, SaveSweepsOnlyTemporariesOfGoneWriters) {
  const std::string payload = R"({"meta":{"city":"Львів"}})";
  const std::string ok = save(payload, base_);
  ASSERT_TRUE(ok.starts_with("ok:")) << ok;
  const std::string target = fs::path(ok.substr(3)).filename().string();
  struct Case {
    std::string name;
    bool locked;
    bool swept;
  };
  const Case cases[] = {
      {"." + target + ".k2m7q4xa6zb3.tmp", false, true},
      {".Специфікація_Київ.docx.a2b3c4d5e6f7.tmp", false, true},  // another document's
      {".Специфікація_Київ.docx.zzzzzzzzzzzz.tmp", true, false},   // a save in progress
      {"." + target + ".4242.tmp", false, false},                 // no random part
      {".notes.tmp", false, false},
      {"." + target + ".K2M7Q4XA6ZB3.tmp", false, false},
  };
  std::vector<int> locks;
  for (const Case& c : cases) {
    write_bytes(output() / c.name, "half a save");
    if (c.locked) {
      const int fd = ::open((output() / c.name).c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(flock(fd, LOCK_EX), 0);
      locks.push_back(fd);
    }
  }
  const std::string again = save(payload, base_);
  for (const int fd : locks) close(fd);
  ASSERT_TRUE(again.starts_with("ok:")) << again;
  for (const Case& c : cases) EXPECT_EQ(fs::exists(output() / c.name), !c.swept) << c.name;
}

}  // namespace
}  // namespace kartavel::testing
