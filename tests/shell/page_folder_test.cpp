/*
 * Tests PageFolder with a base folder whose name is not valid UTF-8. For such a base it makes a
 * link folder that resolves to the base and removes it on destruction; a plain base is answered
 * with the base itself. A forked child builds a PageFolder and leaves with _exit, so its link
 * survives as after a kill. The next PageFolder for that base must remove the leftover but keep a
 * living instance's link.
 */
#include "shell/page_folder.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace kartavel::shell {
namespace {

namespace fs = std::filesystem;

// A folder name in CP1251 bytes ("Київ"), which the engine cannot load from.
fs::path non_utf8_base(const fs::path& root) {
  const fs::path base = root / std::string("\xCA\xE8\xBF\xE2");
  fs::create_directories(base);
  return base;
}

// The link folder a child made and left behind as if it had been killed.
fs::path folder_of_a_killed_app(const fs::path& base) {
  // The child sends the link's parent folder through the pipe. The parent reads up to 255 bytes,
  // reaps the child, and returns an empty path if nothing came.
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const PageFolder folder(base);
    const std::string made = folder.path().parent_path().string();
    (void)!::write(pipe_fds[1], made.data(), made.size());
    ::_exit(0);  // no destructor runs, as under a kill
  }
  ::close(pipe_fds[1]);
  char buffer[256] = {};
  const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer - 1);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return got > 0 ? fs::path(std::string(buffer, static_cast<std::size_t>(got))) : fs::path();
}

TEST(PageFolder, LinksANonUtf8FolderAndRemovesTheLinkAfterwards) {
  const kartavel::testing::TempFolder root;
  const fs::path base = non_utf8_base(root.path());
  fs::path made;
  {
    const PageFolder folder(base);
    made = folder.path().parent_path();
    EXPECT_EQ(fs::canonical(folder.path()), fs::canonical(base));
  }
  EXPECT_FALSE(fs::exists(made));
  // A base that needs no link is answered as the path itself.
  EXPECT_EQ(PageFolder(root.path()).path(), root.path());
}

TEST(PageFolder, TheNextStartClearsWhatAKilledAppLeftButNotALivingOnesLink) {
  const kartavel::testing::TempFolder root;
  const fs::path base = non_utf8_base(root.path());
  const PageFolder living(base);
  const fs::path left = folder_of_a_killed_app(base);
  ASSERT_FALSE(left.empty());
  ASSERT_TRUE(fs::exists(left));

  const PageFolder next(base);
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(living.path()));
  EXPECT_EQ(fs::canonical(next.path()), fs::canonical(base));
}

}  // namespace
}  // namespace kartavel::shell
