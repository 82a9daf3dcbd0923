// program: reads integer mappings and writes, for each, a stack-machine
// listing that looks up a machine input modulo 257 and leaves the sum of
// the matching output values.
//
// Input and output go through read(2) and write(2) with fixed buffers: a
// match block is constant text with two numbers in it, so the per-pair
// work is two conversions and a few fixed-size copies.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "unknown"
#endif

namespace {

constexpr std::string_view name = "program";

// ---------------------------------------------------------------------------
// The instruction text.

#define SQUARING_STEP "DUP\nMUL\nNUM 257\nMOD\n"
constexpr std::string_view block_head = "DUP\nNUM ";
constexpr std::string_view block_middle =
    "\nSUB\n" SQUARING_STEP SQUARING_STEP SQUARING_STEP SQUARING_STEP
        SQUARING_STEP SQUARING_STEP SQUARING_STEP SQUARING_STEP
    "NUM 1\nSUB\nINV\nNUM ";
constexpr std::string_view block_tail = "\nMUL\nSWP\n";
#undef SQUARING_STEP
constexpr std::string_view sum_head = "DUP\nSUB\n";
constexpr std::string_view sum_line = "ADD\n";
constexpr std::string_view sum_end = "END\n\n";

constexpr std::size_t int_width = 11;  // "-2147483648"
constexpr std::size_t block_max =
    block_head.size() + block_middle.size() + block_tail.size() + 2 * int_width;

// ---------------------------------------------------------------------------
// Output: one buffer, written out when a block might not fit, before every
// read (so an interactive user sees each listing once it is complete), and
// at the end.

constexpr std::size_t out_size = 128 * 1024;
alignas(64) char out_buf[out_size];
char *out_pos = out_buf;
char *const out_end = out_buf + out_size;

bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Joins "program: ", the parts and a newline into one write, so that the
// message is not interleaved with another process's.
[[noreturn]] void die(std::initializer_list<std::string_view> parts) {
  char text[512];
  std::size_t len = 0;
  auto add = [&](std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof text - 1 - len);
    std::memcpy(text + len, s.data(), n);
    len += n;
  };
  add(name);
  add(": ");
  for (std::string_view part : parts) add(part);
  add("\n");
  write_all(STDERR_FILENO, text, len);
  std::_Exit(1);
}

[[noreturn]] void die_errno(std::string_view what) {
  die({what, ": ", std::strerror(errno)});
}

void flush_output() {
  if (!write_all(STDOUT_FILENO, out_buf,
                 static_cast<std::size_t>(out_pos - out_buf)))
    die_errno("write error");
  out_pos = out_buf;
}

// Ends the run on bad input, after what was already produced reaches
// standard output.
[[noreturn]] void die_input(std::initializer_list<std::string_view> parts) {
  flush_output();
  die(parts);
}

void put(std::string_view text) {
  std::memcpy(out_pos, text.data(), text.size());
  out_pos += text.size();
}

void put_int(int32_t value) {
  out_pos = std::to_chars(out_pos, out_pos + int_width, value).ptr;
}

// ---------------------------------------------------------------------------
// Input: a buffer with a sentinel byte after the data. The sentinel is
// neither whitespace nor a digit, so the scanning loops stop at it without
// a bounds check per byte; a token that meets it is finished by the exact
// byte-at-a-time reader.

constexpr std::size_t in_size = 64 * 1024;
constexpr unsigned char sentinel = 'x';
alignas(64) unsigned char in_buf[in_size + 1] = {sentinel};
const unsigned char *in_pos = in_buf;
const unsigned char *in_end = in_buf;
bool in_eof = false;

// The whitespace of the C locale: what "%d" skips.
constexpr bool is_space(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_digit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Refills the empty input buffer; false at the end of the input.
bool refill() {
  if (in_eof) return false;
  flush_output();
  ssize_t got;
  do got = read(STDIN_FILENO, in_buf, in_size);
  while (got < 0 && errno == EINTR);
  if (got < 0) die_errno("read error");
  in_pos = in_buf;
  in_end = in_buf + got;
  in_buf[got] = sentinel;
  in_eof = got == 0;
  return !in_eof;
}

enum class token { number, end, not_number, out_of_range };

// The first bytes of the last token that was not a number, for messages.
constexpr std::size_t shown_max = 32;
unsigned char shown[shown_max];
std::size_t shown_len = 0;
bool shown_cut = false;

// Reads the token that starts at in_pos one byte at a time, across buffer
// refills and however long it is: a sign, then digits, leading zeros
// allowed, with a value in the 32-bit range.
token read_int_slowly(int32_t &value) {
  shown_len = 0;
  shown_cut = false;
  bool negative = false;
  bool digits = false;
  bool malformed = false;
  int significant = 0;  // digits after the leading zeros, counted up to 11
  uint64_t magnitude = 0;
  for (uint64_t at = 0;; ++at) {
    if (in_pos == in_end && !refill()) break;
    const unsigned char c = *in_pos;
    if (is_space(c)) break;
    ++in_pos;
    if (shown_len < shown_max)
      shown[shown_len++] = c;
    else
      shown_cut = true;
    if (is_digit(c)) {
      digits = true;
      if ((magnitude != 0 || c != '0') && significant <= 10) {
        magnitude = magnitude * 10 + (c - '0');
        ++significant;
      }
    } else if (at == 0 && (c == '-' || c == '+')) {
      negative = c == '-';
    } else {
      malformed = true;
    }
  }
  if (malformed || !digits) return token::not_number;
  if (magnitude > uint64_t{INT32_MAX} + negative) return token::out_of_range;
  value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
  return token::number;
}

// Reads the next whitespace-separated token as a 32-bit integer.
inline token read_int(int32_t &value) {
  const unsigned char *p = in_pos;
  for (;;) {
    while (is_space(*p)) ++p;
    if (p != in_end) break;
    if (!refill()) return token::end;
    p = in_pos;
  }
  in_pos = p;
  // Fast path: at most ten digits, all in the buffer and followed by
  // whitespace. Everything else is settled by the slow reader.
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  const unsigned char *const digits = p;
  uint64_t magnitude = 0;
  while (is_digit(*p)) magnitude = magnitude * 10 + (*p++ - '0');
  if (p == digits || p - digits > 10 || !is_space(*p) ||
      magnitude > uint64_t{INT32_MAX} + negative)
    return read_int_slowly(value);
  in_pos = p;
  value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude));
  return token::number;
}

// Hands the input that follows the last token back to the file, so that
// the next reader of a shared regular file goes on from there.
void give_back_input() {
  struct stat st {};
  if (in_pos != in_end && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    lseek(STDIN_FILENO, -static_cast<off_t>(in_end - in_pos), SEEK_CUR);
}

// ---------------------------------------------------------------------------
// Messages about the input.

using decimal = char[24];

std::string_view decimal_text(decimal &text, uint64_t n) {
  return {text, static_cast<std::size_t>(
                    std::to_chars(text, text + sizeof text, n).ptr - text)};
}

// The token as it stands, with anything unprintable escaped.
std::string_view shown_text(char (&text)[4 * shown_max + 4]) {
  char *p = text;
  for (std::size_t i = 0; i < shown_len; ++i) {
    const unsigned char c = shown[i];
    if (c == '\'' || c == '\\') {
      *p++ = '\\';
      *p++ = static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      *p++ = static_cast<char>(c);
    } else {
      constexpr char hex[] = "0123456789abcdef";
      *p++ = '\\';
      *p++ = 'x';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
    }
  }
  if (shown_cut) p = std::copy_n("...", 3, p);
  return {text, static_cast<std::size_t>(p - text)};
}

// Reports a token that is not what was expected: the pair count when pair
// is 0, else a value of that pair.
[[noreturn]] void die_token(token got, uint64_t test_case, uint64_t pair,
                            std::string_view expected) {
  decimal case_text, pair_text;
  char token_text[4 * shown_max + 4];
  const std::string_view why =
      got == token::out_of_range ? " (out of the 32-bit range)" : "";
  const std::string_view found = shown_text(token_text);
  if (pair == 0)
    die_input({"test case ", decimal_text(case_text, test_case), ": expected ",
               expected, ", found '", found, "'", why});
  die_input({"test case ", decimal_text(case_text, test_case), ", pair ",
             decimal_text(pair_text, pair), ": expected ", expected,
             ", found '", found, "'", why});
}

[[noreturn]] void die_unfinished(uint64_t test_case, uint64_t done,
                                 int32_t count) {
  decimal case_text, done_text, count_text;
  die_input({"test case ", decimal_text(case_text, test_case),
             ": input ended after ", decimal_text(done_text, done), " of ",
             decimal_text(count_text, static_cast<uint64_t>(count)), " pairs"});
}

// ---------------------------------------------------------------------------
// The listing.

void write_block(int32_t input, int32_t output) {
  if (static_cast<std::size_t>(out_end - out_pos) < block_max) flush_output();
  put(block_head);
  put_int(input);
  put(block_middle);
  put_int(output);
  put(block_tail);
}

// "ADD" lines are copied from a block of them, as many as fit at a time.
constexpr std::size_t sum_block_lines = 1024;
struct sum_block_text {
  char text[sum_block_lines * sum_line.size()];
  constexpr sum_block_text() : text{} {
    for (std::size_t i = 0; i < sizeof text; ++i)
      text[i] = sum_line[i % sum_line.size()];
  }
};
constexpr sum_block_text sum_block;

void write_sum(uint64_t terms) {
  if (static_cast<std::size_t>(out_end - out_pos) < sum_head.size())
    flush_output();
  put(sum_head);
  while (terms > 0) {
    std::size_t room = static_cast<std::size_t>(out_end - out_pos);
    if (room < sum_line.size()) {
      flush_output();
      room = out_size;
    }
    const uint64_t lines =
        std::min<uint64_t>({terms, room / sum_line.size(), sum_block_lines});
    put({sum_block.text, lines * sum_line.size()});
    terms -= lines;
  }
  if (static_cast<std::size_t>(out_end - out_pos) < sum_end.size())
    flush_output();
  put(sum_end);
}

uint64_t test_cases = 0;  // counted for messages only

// Reads one test case and writes its listing; false at the terminating 0.
bool solve() {
  const uint64_t test_case = ++test_cases;
  int32_t count;
  const token got = read_int(count);
  if (got == token::end) die_input({"input ended before the terminating 0"});
  if (got != token::number) die_token(got, test_case, 0, "the pair count");
  if (count == 0) return false;
  for (int32_t done = 0; done < count; ++done) {
    int32_t input, output;
    token pair_got = read_int(input);
    if (pair_got == token::number) {
      pair_got = read_int(output);
      if (pair_got == token::number) {
        write_block(input, output);
        continue;
      }
      if (pair_got != token::end)
        die_token(pair_got, test_case, done + 1U, "the output value");
    } else if (pair_got != token::end) {
      die_token(pair_got, test_case, done + 1U, "the input value");
    }
    die_unfinished(test_case, static_cast<uint64_t>(done), count);
  }
  write_sum(count > 0 ? static_cast<uint64_t>(count) : 0);
  return true;
}

constexpr std::string_view usage = "Usage: program [--help | --version]\n";
constexpr std::string_view help =
    "Reads test cases from standard input, each a pair count N followed by\n"
    "N pairs of an input value and an output value, all 32-bit decimal\n"
    "integers separated by whitespace; a pair count of 0 ends the input.\n"
    "Writes to standard output, for each test case, a stack-machine listing\n"
    "of 42*N+3 lines and an empty line; run with x alone on its stack, the\n"
    "listing leaves the sum of the output values whose input value is\n"
    "congruent to x modulo 257.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Exit status: 0 when the terminating 0 was read and all output written;\n"
    "1 on bad or unfinished input or a read or write error; 2 on a bad\n"
    "argument.\n";

// Handles the command line; returns only when there are no arguments.
void parse_arguments(int argc, char **argv) {
  if (argc < 2) return;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    put(usage);
    put(help);
  } else if (argc == 2 && arg == "--version") {
    put("program " PROGRAM_VERSION "\n");
  } else {
    write_all(STDERR_FILENO, usage.data(), usage.size());
    std::_Exit(2);
  }
  flush_output();
  std::_Exit(0);
}

}  // namespace

int main(int argc, char **argv) {
  parse_arguments(argc, argv);
  while (solve()) {
  }
  give_back_input();
  flush_output();
  return 0;
}
