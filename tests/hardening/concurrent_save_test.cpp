// Two writers of the same document whose process ids are equal (each the
// first process of its own PID namespace, as in two containers sharing a
// folder) never share a temporary: each answer tells the truth about the
// file that stands at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/hardening/save_fixture.h"
#include "tests/support/zip_read.h"

namespace kartavel::testing {
namespace {

const fs::path SPECGEN = KARTAVEL_BINARY_DIR "/tools/specgen";
const fs::path PAUSE_SHIM = KARTAVEL_PAUSE_SHIM;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// Starts `command` under /bin/sh; its pid.
pid_t spawn_shell(const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// Opens the FIFO for writing once its reader has: the paused writer is then
// inside fsync with its temporary complete.
int open_when_paused(const fs::path& fifo, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

class ConcurrentSave : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    if (geteuid() != 0 || std::system("unshare -pf true 2>/dev/null") != 0)
      GTEST_SKIP() << "needs root and PID namespaces";
  }
  // "unshare -pf" makes specgen process 1 of a new PID namespace.
  std::string writer(const std::string& who) const {
    // ASan (the sanitizer build) refuses to start behind a preloaded library unless told.
    write_bytes(base_ / (who + ".json"), R"({"meta":{"city":"Lviv","developer":")" + who + R"("}})");
    return "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" unshare -pf " + quoted(SPECGEN) + " " + quoted(base_ / "site") + " < " +
           quoted(base_ / (who + ".json")) + " > " + quoted(base_ / (who + ".out"));
  }
  std::string answer(const std::string& who) const {
    std::string text = read_bytes(base_ / (who + ".out"));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

// The first writer stops with its temporary complete; the second saves the
// same document start to end; then the first goes on. Both succeed, the
// first one's rename comes last, and no temporary stays.
TEST_F(ConcurrentSave, EqualPidsInTwoNamespacesShareNoTemporary) {
  const fs::path fifo = base_ / "pause";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t first = spawn_shell("KARTAVEL_TEST_PAUSE_FIFO=" + quoted(fifo) + " LD_PRELOAD=" +
                                  quoted(PAUSE_SHIM) + " " + writer("first"));
  ASSERT_GT(first, 0);
  const int pause = open_when_paused(fifo, std::chrono::seconds(60));
  if (pause < 0) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    FAIL() << "the first writer never reached fsync";
  }
  EXPECT_EQ(std::system(writer("second").c_str()), 0) << answer("second");
  ASSERT_EQ(write(pause, "go", 1), 1);
  close(pause);
  int status = 0;
  ASSERT_EQ(waitpid(first, &status, 0), first);

  const fs::path target = base_ / "site" / "output" / "Специфікація_Lviv.docx";
  EXPECT_EQ(answer("first"), "ok:" + target.string());
  EXPECT_EQ(answer("second"), "ok:" + target.string());
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{target.filename().string()});
  ZipEntries entries;
  ASSERT_NO_THROW(entries = read_zip(target.string()));
  bool first_wrote_it = false;
  for (const auto& [name, bytes] : entries)
    if (name == "word/document.xml") first_wrote_it = bytes.find("first") != std::string::npos;
  EXPECT_TRUE(first_wrote_it) << "the document is not the one the last rename put there";
}

}  // namespace
}  // namespace kartavel::testing
