// The floor under the generator's time: reads standard input as the
// generator does, 64 KiB at a time, and writes the given number of bytes
// straight from one constant buffer already in cache, with no copy before
// a write. Nothing is parsed or formatted, and by default nothing is
// stored, so no generator can be faster on the same input and output.
//   floor OUTPUT_BYTES [stored] < INPUT > OUTPUT
// With "stored", every byte is also stored once before it is written, in a
// memset of each chunk: the least that a generator which makes its output
// in memory adds, as its stores.
//
// The sizes are the ones that measured fastest for it, on 5 M wide pairs.
// To /dev/null a write costs its call alone, so 1 MiB writes: 128 KiB ones
// took half as long again, 4 MiB ones no less; to a file on tmpfs the size
// made no difference above 128 KiB. Into a pipe enlarged to 1 MiB, 128 KiB
// writes: the reader then copies out while the next write copies in, where
// a write of the whole pipe leaves one of the two waiting (1 MiB writes took
// 11 to 13 % longer into cat and into dd bs=1M).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr std::size_t largest_write = std::size_t{1024} * 1024;
constexpr std::size_t pipe_write = std::size_t{128} * 1024;
constexpr std::size_t pipe_size = std::size_t{1024} * 1024;
char in_buf[in_size];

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

// The text, on one huge page where the system gives one: a fault or so
// instead of one per small page (each about 14 us on the development
// machine, 3.5 ms for the MiB), and fewer TLB misses for the kernel's copy
// out of it. Only the bytes that are written are touched.
char *make_text(std::size_t bytes) {
  constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;
  void *const region = mmap(nullptr, 2 * huge_page, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return nullptr;
  const std::size_t past = reinterpret_cast<uintptr_t>(region) % huge_page;
  char *const text =
      static_cast<char *>(region) + (past == 0 ? 0 : huge_page - past);
  madvise(text, huge_page, MADV_HUGEPAGE);
  std::memset(text, 'A', bytes);
  return text;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3 ||
      (argc == 3 && std::strcmp(argv[2], "stored") != 0))
    return 2;
  const bool stored = argc == 3;
  struct stat out {};
  const bool into_pipe =
      fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
  const std::size_t chunk = into_pipe ? pipe_write : largest_write;
  // Where the system allows it (/proc/sys/fs/pipe-max-size); where it does
  // not, the pipe stays as it is.
  const int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (size >= 0 && static_cast<std::size_t>(size) < pipe_size)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(pipe_size));
  std::size_t left = std::strtoull(argv[1], nullptr, 10);
  char *const text = make_text(std::min(left, chunk));
  if (text == nullptr) return 1;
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
    if (stored) std::memset(text, 'A', n);
    if (!write_all(text, n)) return 1;
    left -= n;
  }
  return 0;
}
