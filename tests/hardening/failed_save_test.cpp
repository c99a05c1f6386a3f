// A save that the file system refuses answers "error:" in Ukrainian and
// changes nothing: an old document keeps its bytes, and no temporary stays.
// We run as root, so permission bits stop nothing; the refusals here are
// ones root meets too: immutable files, wrong kinds of entry, names too long,
// a file-size limit that cuts the write short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "tests/hardening/save_fixture.h"
#include "tests/support/disk_full.h"

namespace kartavel::testing {
namespace {

const std::string PAYLOAD = R"({"meta":{"city":"Lviv"}})";
const std::string TARGET = "Специфікація_Lviv.docx";

// Sets or clears the immutable flag; false when the file system has none.
bool set_immutable(const fs::path& p, bool on) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Keeps a path immutable for its lifetime, so the test's clean-up can delete it.
class Immutable {
 public:
  explicit Immutable(fs::path p) : path_(std::move(p)), on_(set_immutable(path_, true)) {}
  ~Immutable() {
    if (on_) set_immutable(path_, false);
  }
  bool on() const { return on_; }

 private:
  fs::path path_;
  bool on_;
};

// The planner knows the document, not the hidden temporary behind it.
::testing::AssertionResult names_the_document(const std::string& answer) {
  if (answer.find(".tmp") != std::string::npos) return ::testing::AssertionFailure() << "names the temporary";
  if (answer.find(TARGET) == std::string::npos) return ::testing::AssertionFailure() << "does not name " << TARGET;
  return ::testing::AssertionSuccess();
}

class FailedSave : public SaveTest {
 protected:
  // Writes a good document to the target first, so there is something to lose.
  std::string save_old() {
    const std::string ok = save(big_payload(3, 5, "old", "Lviv"), base_);
    EXPECT_EQ(ok, "ok:" + (output() / TARGET).string());
    return read_bytes(output() / TARGET);
  }
};

TEST_F(FailedSave, OutputIsAFile) {
  write_bytes(output(), "not a folder");
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, base_)));
  EXPECT_EQ(read_bytes(output()), "not a folder");
}

TEST_F(FailedSave, FolderStandsWhereTheFileShouldBe) {
  fs::create_directories(output() / TARGET);
  write_bytes(output() / TARGET / "keep.txt", "kept");
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, base_)));
  EXPECT_EQ(read_bytes(output() / TARGET / "keep.txt"), "kept");
  EXPECT_EQ(names_in(output()), std::vector<std::string>{TARGET});
}

TEST_F(FailedSave, OutputFolderRefusesNewFiles) {
  const std::string old = save_old();
  Immutable frozen(output());
  if (!frozen.on()) GTEST_SKIP() << "this file system has no immutable flag";
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, base_)));
  EXPECT_EQ(read_bytes(output() / TARGET), old);
  EXPECT_EQ(names_in(output()), std::vector<std::string>{TARGET});
}

TEST_F(FailedSave, OldFileRefusesReplacement) {
  const std::string old = save_old();
  Immutable frozen(output() / TARGET);
  if (!frozen.on()) GTEST_SKIP() << "this file system has no immutable flag";
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, base_)));
  EXPECT_EQ(read_bytes(output() / TARGET), old);
  EXPECT_EQ(names_in(output()), std::vector<std::string>{TARGET}) << "the temporary was left behind";
}

TEST_F(FailedSave, BaseFolderNameTooLong) {
  const fs::path base = base_ / std::string(NAME_MAX + 1, 'x');
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, base)));
  EXPECT_TRUE(names_in(base_).empty());
}

TEST_F(FailedSave, BaseFolderInsideProc) {
  EXPECT_TRUE(is_ukrainian_error(save(PAYLOAD, "/proc/kartavel-no-such")));
  EXPECT_FALSE(fs::exists("/proc/kartavel-no-such"));
}

// The disk fills up half-way through writing: a file-size limit cuts the
// temporary short. Runs in a child so the limit stays there.
TEST_F(FailedSave, WriteCutShort) {
  const std::string old = save_old();
  const auto answer = testing::answer_with_file_size_limit(
      8192, [&] { return save(big_payload(200, 100, "new", "Lviv"), base_); });
  ASSERT_TRUE(answer) << "the saving child crashed";
  EXPECT_TRUE(is_ukrainian_error(*answer));
  EXPECT_TRUE(names_the_document(*answer)) << *answer;
  EXPECT_EQ(read_bytes(output() / TARGET), old);
  EXPECT_EQ(names_in(output()), std::vector<std::string>{TARGET}) << "the cut-short temporary was left behind";
}

}  // namespace
}  // namespace kartavel::testing
