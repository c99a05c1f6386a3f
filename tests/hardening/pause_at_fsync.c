/* Preloaded into a writer by the concurrent-save test: fsync first waits
 * until the test writes one byte into the FIFO named by
 * KARTAVEL_TEST_PAUSE_FIFO, so the writer stops with its temporary complete
 * and not yet renamed, for as long as the test needs. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

int fsync(int fd) {
  const char* fifo = getenv("KARTAVEL_TEST_PAUSE_FIFO");
  if (fifo && *fifo) {
    const int f = open(fifo, O_RDONLY | O_CLOEXEC);
    if (f >= 0) {
      char c;
      (void)!read(f, &c, 1);
      close(f);
    }
  }
  return (int)syscall(SYS_fsync, fd);
}
