/*
 * Wraps two system calls for the standard streams: await_ready polls one descriptor with no
 * timeout, and write_all loops over write, waiting for room where it would block and halving a
 * record that a datagram socket refuses.
 */
#include "system.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace program {

bool await_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool write_all(int fd, const char *p, std::size_t n, std::size_t &most) {
  while (n > 0) {
    const std::size_t size = std::min(n, most);
    const ssize_t done = write(fd, p, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (would_block()) {
        if (!await_ready(fd, POLLOUT)) return false;
        continue;
      }
      // Halving stops at one byte: a one-byte write refused with EMSGSIZE fails like any other
      // error.
      if (errno == EMSGSIZE && size > 1) {
        most = size / 2;
        continue;
      }
      return false;
    }
    if (done == 0) {
      errno = ENOSPC;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

bool write_all(int fd, const char *p, std::size_t n) {
  std::size_t most = n;
  return write_all(fd, p, n, most);
}

}  // namespace program
