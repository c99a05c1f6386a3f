// Saving over an existing document keeps what the file's owner set on it:
// its permission bits and, when the app runs as root, its owner and group.
// A new document gets what the umask allows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/hardening/save_fixture.h"

namespace kartavel::testing {
namespace {

const std::string PAYLOAD = R"({"meta":{"city":"Lviv"}})";

class ReplaceSave : public SaveTest {};

struct stat stat_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

TEST_F(ReplaceSave, KeepsModeAndOwnerOfTheOldFile) {
  struct Case {
    mode_t mode;
    uid_t uid;
    gid_t gid;
  };
  // Owners other than ours need root; without it only the modes are tried.
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {0600, root ? 1234u : geteuid(), root ? 5678u : getegid()},
      {0640, root ? 65534u : geteuid(), getegid()},
      {0664, geteuid(), getegid()},
      {0444, geteuid(), getegid()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.uid) + ":" + std::to_string(c.gid));
    const std::string first = save(PAYLOAD, base_);
    ASSERT_TRUE(first.starts_with("ok:")) << first;
    const fs::path target = first.substr(3);
    ASSERT_EQ(::chown(target.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    const std::string again = save(R"({"meta":{"city":"Lviv","developer":"інший"}})", base_);
    ASSERT_EQ(again, first);
    const struct stat st = stat_of(target);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, c.uid);
    EXPECT_EQ(st.st_gid, c.gid);
    fs::remove(target);
  }
}

TEST_F(ReplaceSave, NewDocumentFollowsTheUmask) {
  const mode_t old_mask = ::umask(027);
  const std::string ok = save(PAYLOAD, base_);
  ::umask(old_mask);
  ASSERT_TRUE(ok.starts_with("ok:")) << ok;
  EXPECT_EQ(stat_of(ok.substr(3)).st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace kartavel::testing
