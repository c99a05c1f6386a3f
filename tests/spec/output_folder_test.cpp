// Where documents go for a user who is not root: each case runs the rule in
// a child that has become "nobody", so the folders' permissions decide as
// they do for a planner using an installed copy. Root is needed to switch.
#include "spec/output_folder.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "spec/spec_error.h"

namespace kartavel::spec {
namespace {

namespace fs = std::filesystem;

// The two lines the child reports: the folder the rule plans, then the folder it created or the
// error text.
struct Answer {
  std::string planned, created;  // created: the folder, or "error:" + message
};

// Runs planned_output_folder and create_output_folder as nobody:nogroup with
// the given home (and GLib's user settings under it); nullopt if the child
// failed to report.
std::optional<Answer> as_nobody(const fs::path& base, const fs::path& home) {
  // If either account is missing the function returns nullopt, and the calling test fails with
  // "did not report".
  const passwd* user = getpwnam("nobody");
  const group* users = getgrnam("nogroup");
  if (!user || !users) return std::nullopt;
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t child = fork();
  // Child branch: it sets the environment, drops privileges, runs both calls and writes one report
  // into the pipe.
  if (child == 0) {
    close(out[0]);
    setenv("HOME", home.c_str(), 1);
    // XDG_CONFIG_HOME is set under the given home, so a documents folder named in
    // home/.config/user-dirs.dirs is the one used.
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    // Supplementary groups are cleared first, then the group id, then the user id; once the user
    // id is no longer root the earlier two calls would be refused. Exit code 3 marks a failed
    // switch.
    if (setgroups(0, nullptr) != 0 || setresgid(users->gr_gid, users->gr_gid, users->gr_gid) != 0 ||
        setresuid(user->pw_uid, user->pw_uid, user->pw_uid) != 0)
      _exit(3);
    // The planned folder is taken before create_output_folder runs, so it shows what the rule
    // picks without anything having been made yet.
    std::string report = planned_output_folder(base).string() + '\n';
    try {
      report += create_output_folder(base).string();
    } catch (const SpecError& e) {
      report += std::string("error:") + e.what();
    }
    const bool sent = write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    // _exit rather than exit, so the child runs no atexit handlers or static destructors copied
    // from the test process; code 4 marks a short write.
    _exit(sent ? 0 : 4);
  }
  // The parent closes its copy of the write end first; otherwise the read loop would never see end
  // of file after the child exits.
  close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  const auto cut = text.find('\n');
  // Any nonzero exit (3 for the switch, 4 for the write) or a report with no newline gives
  // nullopt.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || cut == std::string::npos) return std::nullopt;
  return Answer{text.substr(0, cut), text.substr(cut + 1)};
}

class OutputFolderAsUser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "switching to an unprivileged user needs root";
    // mkdtemp gives a unique root, and 0755 lets nobody enter it but not write in it.
    std::string pattern = (fs::temp_directory_path() / "kartavel-output-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::permissions(root_, fs::perms(0755));
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // A folder under the test's root, root's own (readable, not writable by
  // others) or handed to nobody.
  fs::path folder(const std::string& name, bool nobodys) const {
    // Each folder is made 0755 and owned by root; nobodys hands it to nobody:nogroup, and the
    // chown result is checked with EXPECT so a failure is reported.
    const fs::path path = root_ / name;
    fs::create_directories(path);
    fs::permissions(path, fs::perms(0755));
    if (nobodys) {
      EXPECT_EQ(chown(path.c_str(), getpwnam("nobody")->pw_uid, getgrnam("nogroup")->gr_gid), 0);
    }
    return path;
  }

  fs::path root_;
};

TEST_F(OutputFolderAsUser, BesideTheProgramWhenWritableElseTheDocumentsFolder) {
  const fs::path home = folder("home", true);
  const fs::path writable_base = folder("writable-base", true);
  const fs::path installed = folder("installed", false);
  const fs::path output_locked = folder("output-locked", true);
  // output-locked belongs to nobody, but its output subfolder is root's, so the output folder
  // exists yet cannot be written.
  folder("output-locked/output", false);
  fs::permissions(output_locked, fs::perms(0755));

  const fs::path named_home = folder("named-home", true);
  folder("named-home/.config", true);
  // The settings name a documents folder under $HOME, and the expected path shows $HOME expanded
  // to named_home.
  std::ofstream(named_home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Документи\"\n";

  const struct {
    const char* name;
    fs::path base, home, expected;
  } cases[] = {
      {"base folder writable", writable_base, home, writable_base / "output"},
      {"base folder is root's", installed, home, home / "Kartavel"},
      {"output folder exists but is root's", output_locked, home, home / "Kartavel"},
      {"documents folder named in the user's settings", installed, named_home, named_home / "Документи" / "Kartavel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto answer = as_nobody(c.base, c.home);
    ASSERT_TRUE(answer) << "the unprivileged child did not report";
    EXPECT_EQ(answer->planned, c.expected.string());
    EXPECT_EQ(answer->created, c.expected.string());
    // The chosen folder must exist and be empty, so whatever the rule did to prove it writable
    // left nothing behind.
    EXPECT_TRUE(fs::is_directory(c.expected));
    EXPECT_TRUE(fs::is_empty(c.expected)) << "the write test left a file";
    // When the base is root's, the failed attempt beside the program must not leave an output
    // folder.
    if (c.base == installed) {
      EXPECT_FALSE(fs::exists(installed / "output")) << "a folder was left beside the program";
    }
  }
}

TEST_F(OutputFolderAsUser, NeitherFolderWritableIsAnErrorNamingTheOneThatRefused) {
  const fs::path installed = folder("installed", false);
  const fs::path locked_home = folder("locked-home", false);
  const auto answer = as_nobody(installed, locked_home);
  ASSERT_TRUE(answer) << "the unprivileged child did not report";
  // With both places refused, the plan still names home/Kartavel. The error names that folder
  // first and also mentions installed/output, and neither folder is created.
  EXPECT_EQ(answer->planned, (locked_home / "Kartavel").string());
  EXPECT_TRUE(answer->created.starts_with("error:не вдалося створити теку " + (locked_home / "Kartavel").string() + ": "))
      << answer->created;
  EXPECT_NE(answer->created.find((installed / "output").string()), std::string::npos) << answer->created;
  EXPECT_FALSE(fs::exists(installed / "output"));
  EXPECT_FALSE(fs::exists(locked_home / "Kartavel"));
}

}  // namespace
}  // namespace kartavel::spec
