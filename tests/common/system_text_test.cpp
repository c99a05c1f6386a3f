#include "common/system_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace kartavel {
namespace {

bool has_latin_letter(const std::string& s) {
  for (const char c : s)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

// What open, read, write, fsync, rename, unlink, mkdir, stat, opendir,
// flock, fchmod and fchown can report on local and network file systems:
// each has its own Ukrainian wording.
TEST(SystemText, EveryFileAndFolderErrorHasItsOwnWording) {
  const int file_errors[] = {
      EACCES, EPERM, ENOENT, ENOTDIR, EISDIR, EEXIST, ENOTEMPTY, EROFS, ENOSPC, EDQUOT,
      EFBIG, EOVERFLOW, EMLINK, EBUSY, ETXTBSY, ENAMETOOLONG, ELOOP, EIO, EREMOTEIO,
      EMFILE, ENFILE, ENOMEM, EXDEV, EAGAIN, EWOULDBLOCK, EINTR, EINVAL, EBADF, ENXIO,
      ENODEV, ENOMEDIUM, ESPIPE, EPIPE, ENOLCK, EOPNOTSUPP, ENOTSUP, ENOSYS, ESTALE,
      ETIMEDOUT, ENOTCONN, ECONNREFUSED, ECONNRESET, EHOSTDOWN, EHOSTUNREACH, ENETDOWN,
      ENETUNREACH, ECANCELED, EFAULT, EUCLEAN, EKEYEXPIRED, ENOKEY, EKEYREVOKED, EILSEQ,
      EDEADLK,
  };
  for (const int err : file_errors) {
    const std::string text = system_error_text(err);
    SCOPED_TRACE(std::to_string(err) + " " + text);
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(has_latin_letter(text)) << "not all Ukrainian";
  }
}

// Whatever number comes, the system's English never reaches the planner.
TEST(SystemText, NoNumberFallsBackToTheSystemsEnglish) {
  for (int err = 1; err < 200; ++err) {
    const std::string text = system_error_text(err);
    SCOPED_TRACE(std::to_string(err) + " " + text);
    EXPECT_EQ(text.find(std::strerror(err)), std::string::npos);
    EXPECT_TRUE(static_cast<unsigned char>(text[0]) >= 0xD0) << "does not start in Cyrillic";
  }
}

}  // namespace
}  // namespace kartavel
