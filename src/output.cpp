#include "output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "messages.h"
#include "system.h"

namespace program {

alignas(64) char out_buf[out_size + piece];
output_state output;

void grow_pipe(std::size_t size) {
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size < 0) return;
  for (; size > static_cast<std::size_t>(pipe_size); size /= 2)
    if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
}

namespace {

// The larger buffer, mapped once: where the program runs many times in one
// process (the unit tests, the fuzzing harness), each run sets output back
// and the next that grows takes the same pages.
char *large_buf = nullptr;

}  // namespace

[[gnu::cold, gnu::noinline]] void grow_output() {
  output.grown = true;
  if (large_buf == nullptr) {
    constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;
    constexpr std::size_t huge_pages =
        (large_out_size + piece + huge_page - 1) / huge_page;
    // A huge page more than the buffer takes, so that whole huge pages lie
    // inside; the rest is never touched, so never resident.
    void *const region =
        mmap(nullptr, (huge_pages + 1) * huge_page, PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return;
    const std::size_t past = reinterpret_cast<uintptr_t>(region) % huge_page;
    char *const begin =
        static_cast<char *>(region) + (past == 0 ? 0 : huge_page - past);
#if defined(MADV_HUGEPAGE)
    madvise(begin, huge_pages * huge_page, MADV_HUGEPAGE);
#endif
#if defined(MADV_POPULATE_WRITE)
    // One call instead of a fault per small page, where it comes to that.
    madvise(begin, large_out_size + piece, MADV_POPULATE_WRITE);
#endif
    large_buf = begin;
  }
  output.begin = output.pos = large_buf;
  output.end = large_buf + large_out_size;
  output.block_limit = output.end - block_room;
  grow_pipe(large_out_size);
}

void flush_output() {
  const auto pending = static_cast<std::size_t>(output.pos - output.begin);
  if (!write_all(STDOUT_FILENO, output.begin, pending, output.most_a_write))
    die_errno("write error");
  output.pos = output.begin;
  if (!output.grown && (output.written += pending) >= grow_after) grow_output();
}

[[gnu::noinline]] void write_long_sum(uint64_t terms) {
  // One-piece texts: the slack past the end covers their piece.
  if (static_cast<std::size_t>(output.end - output.pos) < sum_head.length)
    flush_output();
  put(sum_head);
  while (terms > 0) {
    if (static_cast<std::size_t>(output.end - output.pos) < sum_line.size())
      flush_output();  // which may grow the buffer
    const auto room = static_cast<std::size_t>(output.end - output.pos);
    const uint64_t lines = std::min<uint64_t>(terms, room / sum_line.size());
    char *const stop = output.pos + lines * sum_line.size();
    for (char *p = output.pos; p < stop; p += piece)
      std::memcpy(p, sum_lines.bytes, piece);
    output.pos = stop;
    terms -= lines;
  }
  if (static_cast<std::size_t>(output.end - output.pos) < sum_end.length)
    flush_output();
  put(sum_end);
}

void write_block(int32_t input_value, int32_t output_value) {
  char *p = copy_text(output.pos, block_head);
  p = copy_text(format_int(p, input_value), block_middle);
  p = format_int(p, output_value);
  output.pos = copy_text(p, block_tail);
}

}  // namespace program
