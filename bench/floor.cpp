// The floor under the generator's time: reads standard input as the
// generator does and writes the given number of bytes, copied from text
// already in cache, with the same buffer sizes. Nothing is parsed or
// formatted, so no generator can be faster on the same input and output.
//   floor OUTPUT_BYTES < INPUT > OUTPUT
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr std::size_t out_size = std::size_t{128} * 1024;
char in_buf[in_size];
char out_buf[out_size];
char text[out_size];

bool write_all(const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(STDOUT_FILENO, p, n);
    if (done < 0) return false;
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  // The pipe grows as the generator grows it.
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size >= 0 && static_cast<std::size_t>(pipe_size) < out_size)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(out_size));
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  std::memset(text, 'A', sizeof text);
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, in_buf, in_size);
    if (got < 0) return 1;
    if (got == 0) break;
  }
  while (left > 0) {
    const std::size_t chunk = std::min(left, out_size);
    std::memcpy(out_buf, text, chunk);
    if (!write_all(out_buf, chunk)) return 1;
    left -= chunk;
  }
  return 0;
}
