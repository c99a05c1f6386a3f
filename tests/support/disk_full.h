// Runs a save as if the disk filled up part-way: in a child process whose
// file-size limit cuts every write at `limit` bytes, so the limit never
// reaches the test process. Linux.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace kartavel::testing {

// The text `save` answered in the child, or nullopt when the child crashed.
inline std::optional<std::string> answer_with_file_size_limit(rlim_t limit, const std::function<std::string()>& save) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipefd[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit cut{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &cut);
    const std::string answer = save();
    (void)!::write(pipefd[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

}  // namespace kartavel::testing
