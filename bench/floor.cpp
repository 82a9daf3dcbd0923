// The floor under the generator's time: reads standard input as the
// generator does, 64 KiB at a time, and writes the given number of bytes
// straight from one constant buffer already in cache, with no copy before
// a write. Nothing is parsed, formatted or stored, so no generator can be
// faster on the same input and output.
//   floor OUTPUT_BYTES < INPUT > OUTPUT
//
// 1 MiB writes into a pipe of 1 MiB measured best: to /dev/null a write
// costs its call alone, so fewer calls win (128 KiB writes cost half as
// much again, 4 MiB ones no less than 1 MiB); into a pipe, a reader taking
// 1 MiB at a time then finds the whole write waiting, and a buffer of that
// size still sits in the processor's last-level cache.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr std::size_t chunk = std::size_t{1} << 20;
char in_buf[in_size];
char text[chunk];

bool write_all(const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(STDOUT_FILENO, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  // As large as a write, where the system allows it
  // (/proc/sys/fs/pipe-max-size); where it does not, the pipe stays as it
  // is.
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size >= 0 && static_cast<std::size_t>(pipe_size) < chunk)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(chunk));
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  // Only the bytes that are written are touched, so a small output pays
  // no page faults for the rest of the buffer.
  std::memset(text, 'A', std::min(left, chunk));
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, in_buf, in_size);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (got == 0) break;
  }
  while (left > 0) {
    const std::size_t n = std::min(left, chunk);
    if (!write_all(text, n)) return 1;
    left -= n;
  }
  return 0;
}
