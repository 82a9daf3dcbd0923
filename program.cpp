// program: reads integer mappings and writes, for each, a stack-machine
// listing that looks up a machine input modulo 257 and leaves the sum of
// the matching output values.
//
// Input and output go through read(2) and write(2) with fixed buffers: a
// match block is constant text with two numbers in it, and a number is
// copied from the input in its shortest decimal form, so the per-pair work
// is finding where the two tokens end and a few fixed-size copies. The pair
// loop for the plainest layout (one whitespace byte between tokens, no plus
// signs, no leading zeros) is the fastest; others are taken once the input
// shows that it needs them, and anything else goes to an exact reader.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>  // declares the AVX2 builtins for the wide pair loops
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "unknown"
#endif

namespace {

constexpr std::string_view name = "program";

// ---------------------------------------------------------------------------
// The instruction text.

// Constant text padded to whole 16-byte pieces, so that it is copied with a
// few wide moves instead of a byte loop or "rep movs".
constexpr std::size_t piece = 16;

template <std::size_t size>
struct padded_text {
  static constexpr std::size_t length = size - 1;
  static constexpr std::size_t pieces = (length + piece - 1) / piece;
  alignas(piece) char bytes[pieces * piece];
  constexpr padded_text(const char (&text)[size]) : bytes{} {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = text[i];
  }
};

// A match block is block_head, the input value, block_middle, the output
// value and block_tail.
#define SQUARING_STEP "DUP\nMUL\nNUM 257\nMOD\n"
constexpr padded_text block_head{"DUP\nNUM "};
constexpr padded_text block_middle{
    "\nSUB\n" SQUARING_STEP SQUARING_STEP SQUARING_STEP SQUARING_STEP
        SQUARING_STEP SQUARING_STEP SQUARING_STEP SQUARING_STEP
    "NUM 1\nSUB\nINV\nNUM "};
constexpr padded_text block_tail{"\nMUL\nSWP\n"};
#undef SQUARING_STEP
constexpr padded_text sum_head{"DUP\nSUB\n"};
constexpr std::string_view sum_line = "ADD\n";
constexpr padded_text sum_end{"END\n\n"};

// The "ADD" lines repeat every four bytes, so a piece of four of them is
// stored again and again: output-bound however many there are.
constexpr padded_text sum_lines{"ADD\nADD\nADD\nADD\n"};
static_assert(sum_lines.length == piece);
// A sum tail of up to short_sum_terms terms, the common case, is written
// with fixed copies and no loop.
constexpr std::size_t short_sum_pieces = 4;
constexpr uint64_t short_sum_terms = short_sum_pieces * piece / sum_line.size();
constexpr std::size_t short_sum_room =
    (sum_head.pieces + short_sum_pieces + sum_end.pieces) * piece;

constexpr std::size_t int_width = 11;  // "-2147483648"
// Room for one match block, with the bytes that the piecewise copies write
// past their text, and for a short sum tail after it: a pair loop that
// ends a test case then has room for its sum tail without a check.
constexpr std::size_t block_room =
    (block_head.pieces + block_middle.pieces + block_tail.pieces) * piece +
    2 * int_width + short_sum_room;

// ---------------------------------------------------------------------------
// Eight bytes at a time.

// Eight bytes from p as a number, the first byte lowest.
inline uint64_t load8(const void *p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  return word;
}

inline void store4(void *p, uint32_t word) {
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap32(word);
  std::memcpy(p, &word, sizeof word);
}

inline void store8(void *p, uint64_t word) {
  if constexpr (std::endian::native == std::endian::big)
    word = __builtin_bswap64(word);
  std::memcpy(p, &word, sizeof word);
}

constexpr uint64_t bytes_of(unsigned char c) { return 0x0101010101010101u * c; }

// ---------------------------------------------------------------------------
// Output: one buffer, written out when a block might not fit, before every
// read (so an interactive user sees each listing once it is complete), and
// at the end.

constexpr std::size_t out_size = std::size_t{128} * 1024;
alignas(64) char out_buf[out_size + piece];  // a piece of slack past out_end
char *out_pos = out_buf;
char *const out_end = out_buf + out_size;

// Waits until fd is ready: a parent, or a terminal or pipe shared with
// others, may have left it non-blocking. A failure here shows up in the
// read or write that follows.
void await_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

bool write_all(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    const ssize_t done = write(fd, p, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      if (would_block()) {
        await_ready(fd, POLLOUT);
        continue;
      }
      return false;
    }
    p += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// Joins "program: ", the parts and a newline into one write, so that the
// message is not interleaved with another process's, and exits with
// status.
[[noreturn]] void die_with(int status, std::string_view prefix,
                           std::initializer_list<std::string_view> parts) {
  char text[1024];
  std::size_t len = 0;
  auto add = [&](std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof text - 1 - len);
    std::memcpy(text + len, s.data(), n);
    len += n;
  };
  add(name);
  add(": ");
  add(prefix);
  for (std::string_view part : parts) add(part);
  add("\n");
  write_all(STDERR_FILENO, text, len);
  std::_Exit(status);
}

[[noreturn]] void die(std::initializer_list<std::string_view> parts) {
  die_with(1, "", parts);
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

void put(std::string_view text) {
  std::memcpy(out_pos, text.data(), text.size());
  out_pos += text.size();
}

// The writers below take and return the output position in a local
// variable: stores through a char pointer may alias any global, so going
// through out_pos would reload it after every store.

template <std::size_t size, std::size_t... i>
inline char *copy_pieces(char *p, const padded_text<size> &text,
                         std::index_sequence<i...>) {
  if constexpr (padded_text<size>::length <= 8)
    std::memcpy(p, text.bytes, 8);
  else
    (std::memcpy(p + i * piece, text.bytes + i * piece, piece), ...);
  return p + text.length;
}

// The caller makes sure that text.pieces * piece bytes fit before the end
// of out_buf.
template <std::size_t size>
inline char *copy_text(char *p, const padded_text<size> &text) {
  return copy_pieces(p, text,
                     std::make_index_sequence<padded_text<size>::pieces>{});
}

template <std::size_t size>
inline void put(const padded_text<size> &text) {
  out_pos = copy_text(out_pos, text);
}

// The numbers below 1000, the commonest in practice, come from a table:
// up to three digits, and their count in the top byte.
struct small_number_table {
  uint32_t entry[1000];
  constexpr small_number_table() : entry{} {
    for (uint32_t n = 0; n < 1000; ++n) {
      const uint32_t digits[] = {n / 100, n / 10 % 10, n % 10};
      const uint32_t count = n >= 100 ? 3 : n >= 10 ? 2 : 1;
      uint32_t text = 0;
      for (uint32_t i = 0; i < count; ++i)
        text |= ('0' + digits[3 - count + i]) << (8 * i);
      entry[n] = text | count << 24;
    }
  }
};
constexpr small_number_table small_numbers;

// The eight decimal digits of n < 10^8 as byte values 0..9, the most
// significant in the lowest byte: n is split in halves of four digits, then
// each half in two, then each quarter in two, by multiplying with scaled
// reciprocals that are exact in these ranges.
inline uint64_t eight_digits(uint32_t n) {
  uint64_t x = n;
  uint64_t high = (x * 109951163) >> 40;  // x / 10000
  x = high | ((x - high * 10000) << 32);
  high = ((x * 5243) >> 19) & 0x0000007f0000007fu;  // each half / 100
  x = high | ((x - high * 100) << 16);
  high = ((x * 103) >> 10) & 0x000f000f000f000fu;  // each quarter / 10
  return high | ((x - high * 10) << 8);
}

// Writes value in the shortest decimal form. Stores four or eight bytes at
// a time, so up to int_width bytes from p may be written.
inline char *format_int(char *p, int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;
  }
  if (magnitude < 1000) {
    const uint32_t entry = small_numbers.entry[magnitude];
    store4(p, entry);
    return p + (entry >> 24);
  }
  if (magnitude < 100000000) {
    const uint64_t digits = eight_digits(magnitude);
    const int zeros = std::countr_zero(digits) / 8;
    store8(p, (digits + bytes_of('0')) >> (8 * zeros));
    return p + 8 - zeros;
  }
  // magnitude / 10^8 by a scaled reciprocal that is exact below 2^32.
  const uint32_t high = static_cast<uint32_t>(
      (static_cast<uint64_t>(magnitude) * 1441151881) >> 57);
  const uint32_t entry = small_numbers.entry[high];
  store4(p, entry);
  p += entry >> 24;
  store8(p, eight_digits(magnitude - high * 100000000) + bytes_of('0'));
  return p + 8;
}

// ---------------------------------------------------------------------------
// Input: a buffer with a sentinel byte after the data. The sentinel is
// neither whitespace nor a digit, so the scanning loops stop at it without
// a bounds check per byte; a token that meets it is finished by the exact
// byte-at-a-time reader.

constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr unsigned char sentinel = 'x';
// Past the sentinel: the pair loops read a 32-byte window from where a
// pair may start, up to the sentinel, and copy 16 bytes from a value that
// starts near the window's end.
constexpr std::size_t in_padding = 64;
alignas(64) unsigned char in_buf[in_size + 1 + in_padding] = {sentinel};
const unsigned char *in_pos = in_buf;
const unsigned char *in_end = in_buf;
bool in_eof = false;

// What a byte is to the readers, in bits: the whitespace of the C locale
// (what "%d" skips), a byte that may start a value (a digit or a minus), a
// plus. One table, so that the pair loops keep one address for it.
enum byte_kind : unsigned char {
  space_byte = 1,
  value_start_byte = 2,
  plus_byte = 4,
};
struct byte_kind_table {
  unsigned char of[256];
  constexpr byte_kind_table() : of{} {
    for (const unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
      of[c] = space_byte;
    for (const unsigned char c :
         {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-'})
      of[c] = value_start_byte;
    of[static_cast<unsigned char>('+')] = plus_byte;
  }
};
constexpr byte_kind_table byte_kinds;
constexpr bool is_space(unsigned char c) {
  return (byte_kinds.of[c] & space_byte) != 0;
}
constexpr bool is_digit(unsigned char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// Where the input stands, for messages: lines are counted a whole buffer
// at a time when it is used up, not per token, so the pair loops pay
// nothing for them.
uint64_t in_offset = 0;      // of in_buf[0] in the input
uint64_t lines_before = 0;   // line feeds before in_buf[0]
uint64_t column_before = 0;  // bytes between the last of them and in_buf[0]

// The line feeds in [p, end), a vector at a time, in byte-wide counters
// that are summed before they can wrap. Where an x86-64 processor has AVX2
// the vectors are 32 bytes in one register. (Not in fuzzing builds: the
// instrumentation of AFL++ on clang 14 fails on the clones' resolver.)
#if defined(__x86_64__) && !defined(__AFL_COMPILER)
#define VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VECTOR_CLONES
#endif
// The pair loops come in two builds on x86-64, one of them for processors
// with AVX2 (x86-64-v3), chosen once at the start: that one classifies a
// pair's bytes in one 32-byte vector and stores the block middle 32 bytes
// at a time. (Not with clang, which checks the vector builtin below before
// it inlines; not in fuzzing builds, as for the line feeds; and not where
// PROGRAM_NARROW_PAIR_LOOPS asks for the other build alone, so that tests
// run it too.)
#if defined(__x86_64__) && !defined(__AFL_COMPILER) && !defined(__clang__) && \
    !defined(PROGRAM_NARROW_PAIR_LOOPS)
#define WIDE_PAIR_LOOPS
#endif
constexpr std::size_t lane_count = 32;
VECTOR_CLONES uint64_t count_line_feeds(const unsigned char *p,
                                        const unsigned char *end) {
  typedef unsigned char lanes __attribute__((vector_size(lane_count)));
  uint64_t count = 0;
  while (static_cast<std::size_t>(end - p) >= lane_count) {
    const std::size_t vectors = std::min<std::size_t>(
        static_cast<std::size_t>(end - p) / lane_count, 255);
    const unsigned char *const stop = p + vectors * lane_count;
    lanes sum{};
#pragma GCC unroll 4
    for (; p != stop; p += lane_count) {
      lanes bytes;
      std::memcpy(&bytes, p, lane_count);
      sum -= bytes == '\n';  // a match is all ones: minus one adds one
    }
    for (std::size_t i = 0; i < lane_count; ++i) count += sum[i];
  }
  for (; p != end; ++p) count += static_cast<uint64_t>(*p == '\n');
  return count;
}

// The last line feed in [begin, end), or nullptr when there is none.
const unsigned char *last_line_feed(const unsigned char *begin,
                                    const unsigned char *end) {
  return static_cast<const unsigned char *>(
      memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
}

// Takes the used-up buffer into the count of lines.
void count_buffer() {
  const uint64_t feeds = count_line_feeds(in_buf, in_end);
  lines_before += feeds;
  if (feeds != 0)
    column_before =
        static_cast<uint64_t>(in_end - last_line_feed(in_buf, in_end) - 1);
  else
    column_before += static_cast<uint64_t>(in_end - in_buf);
  in_offset += static_cast<uint64_t>(in_end - in_buf);
}

// Refills the empty input buffer; false at the end of the input.
bool refill() {
  if (in_eof) return false;
  flush_output();
  count_buffer();
  ssize_t got;
  while ((got = read(STDIN_FILENO, in_buf, in_size)) < 0) {
    if (would_block())
      await_ready(STDIN_FILENO, POLLIN);
    else if (errno != EINTR)
      die_errno("read error");
  }
  in_pos = in_buf;
  in_end = in_buf + got;
  in_buf[got] = sentinel;
  in_eof = got == 0;
  return !in_eof;
}

enum class token { number, end, not_number, out_of_range };

// What a read found, with the value when it is a number. Small enough to
// come back in registers, so the values never go through memory.
struct reading {
  token kind;
  int32_t value;
};

// The first bytes of the last token that the exact reader read, and where
// it began, for messages. One byte more than is shown tells whether the
// token was cut.
constexpr std::size_t shown_max = 32;
unsigned char shown[shown_max + 1];
std::size_t shown_len = 0;
uint64_t token_offset = 0;

// The top bit of the first byte of word, from the lowest, that is not a
// digit once xored with '0' (that is, does not hold 0..9), and perhaps of
// later bytes. A byte of 10 or more sets the top bit of its sum with 0x76,
// or is itself 0x80 or more; the carry it may pass on reaches only later
// bytes.
inline uint64_t digit_stops(uint64_t word) {
  return ((word + bytes_of(0x76)) | word) & bytes_of(0x80);
}

// How many of the eight bytes of word, from the lowest, are digits once
// xored with '0'.
inline int digit_count(uint64_t word) {
  return std::countr_zero(digit_stops(word)) >> 3;  // 8 when there is no stop
}

// The value of four digits 0..9, the most significant in the lowest byte.
inline uint32_t four_digit_value(uint32_t digits) {
  digits = digits * 10 + (digits >> 8);  // pairs in bytes 0 and 2
  return ((digits & 0x00ff00ff) * (1 + (100 << 16))) >> 16;
}

// The value of eight digits 0..9, the most significant in the lowest byte.
inline uint32_t eight_digit_value(uint64_t digits) {
  digits = (digits * 10) + (digits >> 8);
  digits =
      (((digits & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
       (((digits >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<uint32_t>(digits);
}

// The common case, read without a loop over digits: at cursor, after any
// whitespace, an optional sign and one to ten digits, all in the buffer and
// followed by whitespace, which is consumed too. The buffer is padded, so
// the wide loads past the token stay inside it, and the sentinel stops the
// digits. False, with nothing consumed, for anything else.
inline bool read_int_quickly(const unsigned char *&cursor, int32_t &value) {
  const unsigned char *p = cursor;
  while (is_space(*p)) ++p;
  const bool negative = *p == '-';
  p += static_cast<std::size_t>(negative || *p == '+');
  const uint64_t head = load8(p) ^ bytes_of('0');
  int count = digit_count(head);
  uint32_t magnitude;
  if (count <= 4) {
    if (count == 0) return false;
    magnitude =
        four_digit_value(static_cast<uint32_t>(head) << (32 - 8 * count));
  } else if (count < 8) {
    magnitude = eight_digit_value(head << (64 - 8 * count));
  } else {
    const uint64_t rest = load8(p + 8) ^ bytes_of('0');
    const int more = digit_count(rest);
    if (more > 2) return false;
    uint64_t wide = eight_digit_value(head);
    if (more > 0) wide = wide * 10 + (rest & 0xf);
    if (more > 1) {
      wide = wide * 10 + ((rest >> 8) & 0xf);
      if (wide > uint64_t{INT32_MAX} + static_cast<uint64_t>(negative))
        return false;
    }
    magnitude = static_cast<uint32_t>(wide);
    count += more;
  }
  p += count;
  if (!is_space(*p)) return false;
  cursor = p + 1;
  value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

// What a layout of the input has beyond the plainest one, where each token
// is already in its shortest form and follows a single whitespace byte.
enum layout : unsigned {
  plain = 0,
  blanks = 1,  // runs of whitespace
  plus = 2,    // a plus sign on positive values
  zeros = 4,   // leading zeros
};

// The layout of the pair at p, as far as it shows in the buffer.
unsigned layout_of_pair(const unsigned char *p) {
  unsigned seen = plain;
  for (int value = 0; value < 2; ++value) {
    if (is_space(*p)) seen |= blanks;
    while (is_space(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '+') seen |= plus;
    if (*p == '+' || negative) ++p;
    if (*p == '0' && (negative || is_digit(p[1]))) seen |= zeros;
    while (is_digit(*p)) ++p;
    if (!is_space(*p)) break;
    ++p;
  }
  return seen;
}

// Reads the next token, from wherever in_pos is: skips whitespace across
// refills, then reads the token one byte at a time, however long it is: a
// sign, then digits, leading zeros allowed, with a value in the 32-bit
// range.
reading read_int_slowly() {
  for (;;) {
    while (in_pos != in_end && is_space(*in_pos)) ++in_pos;
    if (in_pos != in_end) break;
    if (!refill()) return {token::end, 0};
  }
  token_offset = in_offset + static_cast<uint64_t>(in_pos - in_buf);
  if (int32_t value; read_int_quickly(in_pos, value))
    return {token::number, value};
  // Reads until the token ends or, once it can no longer become a number,
  // until enough of it is held for the message: a token that never ends
  // must not stall the run. Leading zeros can still become a number, so
  // they are read however many there are.
  shown_len = 0;
  token kind = token::number;
  bool negative = false;
  bool digits = false;
  uint64_t magnitude = 0;  // stops growing past the 32-bit range
  for (;;) {
    if (in_pos == in_end && !refill()) break;
    const unsigned char c = *in_pos;
    if (is_space(c)) {
      ++in_pos;  // as the quick readers do: the next token starts right after
      break;
    }
    if (kind != token::number && shown_len > shown_max) break;
    ++in_pos;
    const bool first = shown_len == 0;
    if (shown_len <= shown_max) shown[shown_len++] = c;
    if (is_digit(c)) {
      digits = true;
      if (kind == token::number) {
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > uint64_t{INT32_MAX} + 1) kind = token::out_of_range;
      }
    } else if (first && (c == '-' || c == '+')) {
      negative = c == '-';
    } else {
      kind = token::not_number;
    }
  }
  if (!digits) kind = token::not_number;
  if (kind == token::number &&
      magnitude > uint64_t{INT32_MAX} + static_cast<uint64_t>(negative))
    kind = token::out_of_range;
  if (kind != token::number) return {kind, 0};
  return {token::number,
          static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude)
                                        : static_cast<int64_t>(magnitude))};
}

// Reads the next whitespace-separated token as a 32-bit integer.
// The caller keeps its position in a local, cursor, which the compiler can
// hold in a register; in_pos is brought up to date only around the slow
// path.
inline reading read_int(const unsigned char *&cursor) {
  if (int32_t value; read_int_quickly(cursor, value)) [[likely]]
    return {token::number, value};
  in_pos = cursor;
  const reading got = read_int_slowly();
  cursor = in_pos;
  return got;
}

// Hands the input that follows the last token back to the file, so that
// the next reader of a shared regular file goes on from there. The fast
// reader consumes the whitespace after a token; that byte goes back too.
void give_back_input() {
  const unsigned char *rest = in_pos;
  if (rest > in_buf && is_space(rest[-1])) --rest;
  struct stat st {};
  if (rest != in_end && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    lseek(STDIN_FILENO, -static_cast<off_t>(in_end - rest), SEEK_CUR);
}

// ---------------------------------------------------------------------------
// Messages about the input.

using decimal = char[24];

std::string_view decimal_text(decimal &text, uint64_t n) {
  const char *const end = std::to_chars(text, text + sizeof text, n).ptr;
  return {text, static_cast<std::size_t>(end - text)};
}

// Room for up to limit bytes escaped, and the "..." that marks a cut.
template <std::size_t limit>
using escaped_text = char[4 * limit + 3];

// Up to limit bytes of text as they stand, with quotes, backslashes and
// anything unprintable escaped, and "..." when text is longer.
template <std::size_t limit>
std::string_view escape(std::string_view text, escaped_text<limit> &out) {
  char *p = out;
  for (const char byte :
       std::string_view{text.data(), std::min(text.size(), limit)}) {
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\'' || c == '\\') {
      *p++ = '\\';
      *p++ = byte;
    } else if (c >= 0x20 && c < 0x7f) {
      *p++ = byte;
    } else {
      constexpr char hex[] = "0123456789abcdef";
      *p++ = '\\';
      *p++ = 'x';
      *p++ = hex[c >> 4];
      *p++ = hex[c & 15];
    }
  }
  if (text.size() > limit) p = std::copy_n("...", 3, p);
  return {out, static_cast<std::size_t>(p - out)};
}

struct place {
  uint64_t line, column;  // counted from 1
};

// Where the byte at offset in the input stands. It is in the buffer or,
// for a token that began before it, no further back than the last line
// feed.
place place_of(uint64_t offset) {
  if (offset < in_offset)
    return {lines_before + 1, column_before - (in_offset - offset) + 1};
  const unsigned char *const at = in_buf + (offset - in_offset);
  const unsigned char *const feed = last_line_feed(in_buf, at);
  if (feed == nullptr)
    return {lines_before + 1,
            column_before + static_cast<uint64_t>(at - in_buf) + 1};
  return {lines_before + count_line_feeds(in_buf, at) + 1,
          static_cast<uint64_t>(at - feed)};
}

uint64_t end_offset() {
  return in_offset + static_cast<uint64_t>(in_end - in_buf);
}

// Ends the run on bad input, after what was already produced reaches
// standard output; the message starts with where in the input, at offset,
// the fault is.
[[noreturn]] void die_input(uint64_t offset,
                            std::initializer_list<std::string_view> parts) {
  flush_output();
  const place at = place_of(offset);
  decimal line_text, column_text;
  char prefix[64];
  char *p = prefix;
  for (const std::string_view part :
       {std::string_view{"line "}, decimal_text(line_text, at.line),
        std::string_view{", column "}, decimal_text(column_text, at.column),
        std::string_view{": "}})
    p = std::copy(part.begin(), part.end(), p);
  die_with(1, {prefix, static_cast<std::size_t>(p - prefix)}, parts);
}

// The test cases begun so far, counted for messages only: the last is the
// one being read.
uint64_t test_cases = 0;

// Reports the token that the exact reader last read, which is not what
// was expected: the pair count when pair is 0, else a value of that pair.
[[noreturn]] void die_token(token got, uint64_t pair,
                            std::string_view expected) {
  decimal case_text, pair_text;
  escaped_text<shown_max> token_text;
  const std::string_view why =
      got == token::out_of_range ? " (out of the 32-bit range)" : "";
  const std::string_view found = escape<shown_max>(
      {reinterpret_cast<const char *>(shown), shown_len}, token_text);
  if (pair == 0)
    die_input(token_offset,
              {"test case ", decimal_text(case_text, test_cases), ": expected ",
               expected, ", found '", found, "'", why});
  die_input(token_offset,
            {"test case ", decimal_text(case_text, test_cases), ", pair ",
             decimal_text(pair_text, pair), ": expected ", expected,
             ", found '", found, "'", why});
}

[[noreturn]] void die_unfinished(uint64_t done, int32_t count) {
  decimal case_text, done_text, count_text;
  die_input(end_offset(),
            {"test case ", decimal_text(case_text, test_cases),
             ": input ended after ", decimal_text(done_text, done), " of ",
             decimal_text(count_text, static_cast<uint64_t>(count)), " pairs"});
}

// ---------------------------------------------------------------------------
// The listing.

// The pieces of the block text, loaded into locals before a run of pairs,
// so that the compiler keeps them in vector registers across the pair loop
// instead of loading them again for every pair. That loop makes no calls:
// a call would clobber the registers. The middle goes in pieces of 32
// bytes: one register and one store each where the processor has AVX2,
// two elsewhere.
constexpr std::size_t wide_piece = 32;
static_assert(block_middle.pieces * piece % wide_piece == 0);
constexpr std::size_t middle_pieces = block_middle.pieces * piece / wide_piece;
typedef char text_piece __attribute__((vector_size(piece)));
// No more than 16-byte aligned: a local of 32-byte alignment makes the
// loop realign its stack frame, which costs it a register.
typedef char wide_text_piece
    __attribute__((vector_size(wide_piece), aligned(piece)));
#if defined(WIDE_PAIR_LOOPS)
// The vectors of constants that the wide pair loops classify bytes with.
typedef char wide_lanes __attribute__((vector_size(wide_piece)));
struct wide_constants {
  wide_lanes digit_shift, digit_limit, space, control_shift, control_limit,
      minus, plus, zero;
};
#endif

struct block_pieces {
  wide_text_piece middle[middle_pieces];
  text_piece tail;
#if defined(WIDE_PAIR_LOOPS)
  wide_constants classes;
#endif
};

inline void load_block_pieces(block_pieces &pieces) {
#pragma GCC unroll 8
  for (std::size_t i = 0; i < middle_pieces; ++i)
    std::memcpy(&pieces.middle[i], block_middle.bytes + i * wide_piece,
                wide_piece);
  std::memcpy(&pieces.tail, block_tail.bytes, piece);
}

// A block is written only where block_room bytes remain before out_end.
char *const block_limit = out_end - block_room;

// The exact path for a pair whose values are already read. The caller
// makes sure that the block fits.
void write_block(int32_t input, int32_t output) {
  char *p = copy_text(out_pos, block_head);
  p = copy_text(format_int(p, input), block_middle);
  p = format_int(p, output);
  out_pos = copy_text(p, block_tail);
}

// What the bytes of a pair window hold, one bit per byte, the first byte
// lowest: the window is pair_window bytes from where a pair starts, which
// holds any pair of the layouts that other tools write (two values of 11
// bytes, or of 12 with zero padding, and the whitespace between them).
// A pair that does not fit in it is read exactly.
constexpr unsigned pair_window = 32;
struct byte_classes {
  uint64_t stops;   // no digit; every bit past the window is set
  uint64_t spaces;  // runs of whitespace only: whitespace
  uint64_t signs;   // runs of whitespace only: a minus, or a plus where
                    // the layout has them
  uint64_t zero;    // leading zeros only: a '0'
};

#if defined(__SSE2__)
// Sixteen bytes at a time in vector registers, which every x86-64 has.
template <unsigned kind>
inline byte_classes classify(const unsigned char *p) {
  uint64_t digits = 0, spaces = 0, signs = 0, zero = 0;
  for (unsigned half = 0; half < pair_window; half += 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + half));
    const auto mask = [&](__m128i bytes) {
      return static_cast<uint64_t>(
                 static_cast<uint32_t>(_mm_movemask_epi8(bytes)))
             << half;
    };
    // Adding 0x80 - low moves the bytes low.. to -128.., so that one
    // signed comparison finds a range of bytes.
    const auto in_range = [&](char low, int count) {
      return _mm_cmpgt_epi8(
          _mm_set1_epi8(static_cast<char>(-128 + count)),
          _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - low))));
    };
    const __m128i digit = in_range('0', 10);
    digits |= mask(digit);
    if constexpr ((kind & blanks) != 0) {
      spaces |= mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                  in_range('\t', 5)));
      __m128i sign = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
      if constexpr ((kind & plus) != 0)
        sign = _mm_or_si128(sign, _mm_cmpeq_epi8(v, _mm_set1_epi8('+')));
      signs |= mask(sign);
    }
    if constexpr ((kind & zeros) != 0)
      zero |= mask(_mm_cmpeq_epi8(v, _mm_set1_epi8('0')));
  }
  return {~digits, spaces, signs, zero};
}
#else
// Eight bytes at a time in a word elsewhere.

// The top bit of each byte of word, gathered into the low eight bits.
inline uint64_t top_bits(uint64_t word) {
  return ((word & bytes_of(0x80)) * 0x0002040810204081u) >> 56;
}

// The top bit of each byte of word that is c, exactly: no carry crosses a
// byte.
inline uint64_t bytes_equal(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ bytes_of(c);
  return ~(((x & bytes_of(0x7f)) + bytes_of(0x7f)) | x) & bytes_of(0x80);
}

// The top bit of each byte of word in [low, low + count), count <= 0x80.
inline uint64_t bytes_in_range(uint64_t word, unsigned char low,
                               unsigned char count) {
  const uint64_t x = (word | bytes_of(0x80)) - bytes_of(low);  // no borrow
  const uint64_t below_low = ~x & bytes_of(0x80);
  const uint64_t past = (((x & bytes_of(0x7f)) + bytes_of(0x80 - count)) |
                         below_low | (word & bytes_of(0x80)));
  return ~past & bytes_of(0x80);
}

template <unsigned kind>
inline byte_classes classify(const unsigned char *p) {
  uint64_t digits = 0, spaces = 0, signs = 0, zero = 0;
  for (unsigned at = 0; at < pair_window; at += 8) {
    const uint64_t word = load8(p + at);
    const uint64_t digit = bytes_in_range(word, '0', 10);
    digits |= top_bits(digit) << at;
    if constexpr ((kind & blanks) != 0) {
      spaces |= top_bits(bytes_equal(word, ' ') | bytes_in_range(word, '\t', 5))
                << at;
      uint64_t sign = bytes_equal(word, '-');
      if constexpr ((kind & plus) != 0) sign |= bytes_equal(word, '+');
      signs |= top_bits(sign) << at;
    }
    if constexpr ((kind & zeros) != 0)
      zero |= top_bits(bytes_equal(word, '0')) << at;
  }
  return {~digits, spaces, signs, zero};
}
#endif

#if defined(WIDE_PAIR_LOOPS)
// The same in one 32-byte vector, for the pair loops built for AVX2: the
// vector builtin is expanded only once this is inlined into them. The
// vectors of constants come from the loop, which holds them in registers.
static_assert(pair_window == sizeof(wide_lanes));

template <unsigned kind>
[[gnu::always_inline]] inline byte_classes classify_wide(
    const unsigned char *p, const wide_constants &c) {
  wide_lanes v;
  std::memcpy(&v, p, pair_window);
  // The top bit of each lane, gathered into a word.
#define LANE_BITS(lanes_of_bytes) \
  uint64_t { static_cast<uint32_t>(__builtin_ia32_pmovmskb256(lanes_of_bytes)) }
  // As in classify: a range of bytes moved to -128.. for a signed comparison.
  const uint64_t digits = LANE_BITS((v + c.digit_shift) < c.digit_limit);
  uint64_t spaces = 0, signs = 0, zero = 0;
  if constexpr ((kind & blanks) != 0) {
    spaces =
        LANE_BITS((v == c.space) | ((v + c.control_shift) < c.control_limit));
    if constexpr ((kind & plus) != 0)
      signs = LANE_BITS((v == c.minus) | (v == c.plus));
    else
      signs = LANE_BITS(v == c.minus);
  }
  if constexpr ((kind & zeros) != 0) zero = LANE_BITS(v == c.zero);
#undef LANE_BITS
  return {~digits, spaces, signs, zero};
}
#endif

// Whether c may start a value in the layout kind.
template <unsigned kind>
inline bool starts_value(unsigned char c) {
  return (byte_kinds.of[c] &
          (value_start_byte | ((kind & plus) != 0 ? plus_byte : 0))) != 0;
}

// Eight bytes at p as a number, the first byte highest, so that strings of
// digits compare as the numbers do.
inline uint64_t first_byte_highest(const unsigned char *p) {
  return __builtin_bswap64(load8(p));
}

// "21474836" as first_byte_highest reads it: ten-digit numbers whose first
// eight digits are below it are in the 32-bit range whatever their sign.
constexpr uint64_t ten_digit_limit = 0x3231343734383336;

// The place of the lowest set bit of a word, 64 for none.
inline std::size_t lowest_bit(uint64_t word) {
  return static_cast<unsigned>(std::countr_zero(word));
}

// One value of a pair, found in the classes of the window.
struct value_span {
  std::size_t start;   // of the shortest form, a minus in place included
  std::size_t length;  // from there
  std::size_t minus;   // 1 when a minus must be written before it (it
                       // starts past the input's minus and zeros), else 0
};

// Where the value from start to end in the window at p, which has a sign
// when has_sign is 1, stands in its shortest form, or false when it is not
// a value that can be copied: the digits must be all there, and a value of
// ten digits must be clearly in range (others are read exactly). The sign
// is random in much real input, so it costs no branch.
template <unsigned kind>
inline bool find_value(const unsigned char *p, const byte_classes &classes,
                       std::size_t start, std::size_t end, std::size_t has_sign,
                       value_span &span) {
  std::size_t negative = has_sign;
  if constexpr ((kind & plus) != 0)
    negative &= static_cast<std::size_t>(p[start] == '-');
  const std::size_t digit_start = start + has_sign;
  const std::size_t digits = end - digit_start;  // wraps when there are none
  std::size_t first = digit_start;               // the first significant digit
  if constexpr ((kind & zeros) != 0) {
    // The first digit that is not 0, or end (no '0') when all are. Then a
    // value of zeros alone keeps its last, unless it has a sign: a signed
    // zero, like a sign alone, is left with no digits and read exactly.
    const std::size_t nonzero =
        digit_start + lowest_bit(~classes.zero >> digit_start);
    first = std::min(nonzero, end - 1 + has_sign);
    span.minus = negative;
    span.start = first;
  } else {
    // Only a lone "0" may start with a zero, and it takes no sign.
    if (p[digit_start] == '0' && (digits > 1 || negative != 0)) return false;
    span.minus = 0;
    span.start = digit_start - negative;
  }
  const std::size_t beyond =
      end - first +
      static_cast<std::size_t>(first_byte_highest(p + first) >=
                               ten_digit_limit);
  if (beyond - 1 >= 10) return false;  // none, or more than the range holds
  span.length = end - span.start;
  return true;
}

// Copies a value's shortest form to out, which moves past it; 16 bytes may
// be written.
template <unsigned kind>
inline char *copy_value(char *out, const unsigned char *p,
                        const value_span &span) {
  if constexpr ((kind & zeros) != 0) {
    *out = '-';
    out += span.minus;
  }
  std::memcpy(out, p + span.start, 16);
  return out + span.length;
}

// The common case of a pair, at in and out, in the layout kind: both values
// copied in their shortest form. Both tokens are found at once from the
// classes of the window's bytes and every check is made beside that, so
// that where the next pair starts is known after a short chain of work.
// Returns where the block ends, or nullptr when the pair needs another
// way; in then has not moved, and the bytes written at out are overwritten
// later.
template <unsigned kind, bool wide>
[[gnu::always_inline]] inline char *copy_block(const unsigned char *&in,
                                               char *out,
                                               const block_pieces &pieces) {
  const unsigned char *const p = in;
#if defined(WIDE_PAIR_LOOPS)
  const byte_classes classes =
      wide ? classify_wide<kind>(p, pieces.classes) : classify<kind>(p);
#else
  const byte_classes classes = classify<kind>(p);
#endif
  const uint64_t stops = classes.stops;
  std::size_t first_start = 0, first_sign, first_end;
  std::size_t second_start, second_sign, second_end;
  if constexpr ((kind & blanks) != 0) {
    // The tokens are the runs of bytes that are no whitespace; past the
    // window every byte counts as a token byte, so that a token cut by the
    // end of the window has no end in it, and is read exactly.
    const uint64_t tokens = ~classes.spaces;
    const uint64_t token_starts = tokens & ~(tokens << 1);
    const uint64_t token_ends = classes.spaces & (tokens << 1);
    first_start = lowest_bit(token_starts);
    second_start = lowest_bit(token_starts & (token_starts - 1));
    first_end = lowest_bit(token_ends);
    second_end = lowest_bit(token_ends & (token_ends - 1));
    if (second_end >= pair_window) return nullptr;
    // What is neither a digit nor whitespace must be a sign that starts a
    // token.
    const uint64_t leading_signs = classes.signs & token_starts;
    if ((stops & tokens & ~leading_signs & ((uint64_t{2} << second_end) - 1)) !=
        0)
      return nullptr;
    first_sign = static_cast<std::size_t>(leading_signs >> first_start) & 1;
    second_sign = static_cast<std::size_t>(leading_signs >> second_start) & 1;
  } else {
    // Each value starts at once, with a digit or a sign, and a sign is no
    // digit: the value ends at the first stop past its first byte.
    first_sign = static_cast<std::size_t>(stops) & 1;
    first_end = lowest_bit(stops & ~uint64_t{1});
    second_start = first_end + 1;
    second_sign = static_cast<std::size_t>(stops >> second_start) & 1;
    second_end = lowest_bit(stops & (~uint64_t{3} << first_end));
    // A value cut by the end of the window has too many digits, except
    // where zeros are dropped.
    if (((kind & zeros) != 0 && second_end >= pair_window) ||
        !is_space(p[first_end]) || !is_space(p[second_end]) ||
        !starts_value<kind>(p[0]) || !starts_value<kind>(p[second_start]))
      return nullptr;
  }
  value_span first, second;
  if (!find_value<kind>(p, classes, first_start, first_end, first_sign,
                        first) ||
      !find_value<kind>(p, classes, second_start, second_end, second_sign,
                        second))
    return nullptr;
  char *o = copy_value<kind>(copy_text(out, block_head), p, first);
#pragma GCC unroll 8
  for (std::size_t i = 0; i < middle_pieces; ++i)
    std::memcpy(o + i * wide_piece, &pieces.middle[i], wide_piece);
  o = copy_value<kind>(o + block_middle.length, p, second);
  std::memcpy(o, &pieces.tail, piece);
  in = p + second_end + 1;
  return o + block_tail.length;
}

// Any sum tail, wherever the output stands.
[[gnu::noinline]] void write_long_sum(uint64_t terms) {
  // One-piece texts: the slack past out_end covers their piece.
  if (static_cast<std::size_t>(out_end - out_pos) < sum_head.length)
    flush_output();
  put(sum_head);
  while (terms > 0) {
    std::size_t room = static_cast<std::size_t>(out_end - out_pos);
    if (room < sum_line.size()) {
      flush_output();
      room = out_size;
    }
    const uint64_t lines = std::min<uint64_t>(terms, room / sum_line.size());
    char *const stop = out_pos + lines * sum_line.size();
    for (char *p = out_pos; p < stop; p += piece)
      std::memcpy(p, sum_lines.bytes, piece);
    out_pos = stop;
    terms -= lines;
  }
  if (static_cast<std::size_t>(out_end - out_pos) < sum_end.length)
    flush_output();
  put(sum_end);
}

// A sum tail of up to short_sum_terms terms, where short_sum_room bytes
// remain before out_end.
inline char *copy_short_sum(char *p, uint64_t terms) {
  p = copy_text(p, sum_head);
  for (std::size_t i = 0; i < short_sum_pieces; ++i)
    std::memcpy(p + i * piece, sum_lines.bytes, piece);
  return copy_text(p + terms * sum_line.size(), sum_end);
}

inline void write_sum(uint64_t terms) {
  if (terms > short_sum_terms ||
      static_cast<std::size_t>(out_end - out_pos) < short_sum_room) {
    write_long_sum(terms);
    return;
  }
  out_pos = copy_short_sum(out_pos, terms);
}

// A test case under way: where the input stands, how many pairs it has and
// how many of them are written.
struct case_run {
  const unsigned char *cursor;
  int32_t count;
  int32_t done;
};

// The count of the next test case, when it is one digit 1..9 followed by
// whitespace (after whitespace, where the layout has runs of it), as in
// many inputs of small cases; cursor then moves past it. 0 for anything
// else, which includes the terminating 0.
template <unsigned kind>
inline int32_t read_small_count(const unsigned char *&cursor) {
  const unsigned char *p = cursor;
  if constexpr ((kind & blanks) != 0)
    while (is_space(*p)) ++p;
  const unsigned digit = p[0] - '0';
  if (digit - 1 >= 9 || !is_space(p[1])) return 0;
  cursor = p + 2;
  return static_cast<int32_t>(digit);
}

// Writes the blocks of the pairs from run on, while their values can be
// copied in their shortest form and the blocks fit in the output buffer.
// A test case that ends in the loop gets its short sum tail there, and the
// loop goes on into the next one when its count is small: a case of one
// pair then costs little more than its pair. Returns where it stopped, in
// the case it stopped in; the caller writes that case's sum tail.
template <unsigned kind, bool wide>
[[gnu::always_inline]] inline case_run run_pairs(case_run run) {
  block_pieces pieces;
  load_block_pieces(pieces);
#if defined(WIDE_PAIR_LOOPS)
  if constexpr (wide) {
    // Each made once and hidden from the compiler, which would otherwise
    // make it again for every pair.
    wide_constants &c = pieces.classes;
    c.digit_shift = wide_lanes{} + static_cast<char>(0x80 - '0');
    c.digit_limit = wide_lanes{} + static_cast<char>(-128 + 10);
    c.space = wide_lanes{} + ' ';
    c.control_shift = wide_lanes{} + static_cast<char>(0x80 - '\t');
    c.control_limit = wide_lanes{} + static_cast<char>(-128 + 5);
    c.minus = wide_lanes{} + '-';
    c.plus = wide_lanes{} + '+';
    c.zero = wide_lanes{} + '0';
    asm("" : "+x"(c.digit_shift), "+x"(c.digit_limit));
    if constexpr ((kind & blanks) != 0)
      asm(""
          : "+x"(c.space), "+x"(c.control_shift), "+x"(c.control_limit),
            "+x"(c.minus));
    if constexpr ((kind & blanks) != 0 && (kind & plus) != 0)
      asm("" : "+x"(c.plus));
    if constexpr ((kind & zeros) != 0) asm("" : "+x"(c.zero));
  }
#endif
  char *out = out_pos;
  const unsigned char *cursor = run.cursor;
  int32_t left = run.count - run.done;  // of the case's pairs
  for (;;) {
    if (left > 0) {
      do {
        if (out > block_limit) goto stop;
        char *const end = copy_block<kind, wide>(cursor, out, pieces);
        if (end == nullptr) goto stop;
        out = end;
      } while (--left > 0);
    }
    // A short sum tail fits after a block (see block_room): one of this
    // loop's, or where it wrote none of the case, the caller's exact one.
    if (static_cast<uint32_t>(run.count) > short_sum_terms) break;
    {
      const unsigned char *next = cursor;
      const int32_t count = read_small_count<kind>(next);
      if (count == 0) break;
      out = copy_short_sum(out, static_cast<uint64_t>(run.count));
      cursor = next;
      run.count = left = count;
      ++test_cases;  // in memory: a register would cost every pair more
    }
  }
stop:
  out_pos = out;
  return {cursor, run.count, left > 0 ? run.count - left : run.count};
}

// The pair loop for each layout is a function of its own, so that it has
// the registers to itself.
template <unsigned kind>
[[gnu::noinline]] case_run copy_blocks(case_run run) {
  return run_pairs<kind, false>(run);
}

#if defined(WIDE_PAIR_LOOPS)
template <unsigned kind>
[[gnu::noinline, gnu::target("arch=x86-64-v3")]] case_run copy_blocks_wide(
    case_run run) {
  return run_pairs<kind, true>(run);
}

bool wide_pair_loops = false;  // set once by main, from the processor
#endif

template <unsigned kind>
inline case_run copy_blocks_here(case_run run) {
#if defined(WIDE_PAIR_LOOPS)
  if (wide_pair_loops) return copy_blocks_wide<kind>(run);
#endif
  return copy_blocks<kind>(run);
}

// The pair loop for the layout kind, which starts plain and only grows.
inline case_run copy_blocks_in(unsigned kind, case_run run) {
  switch (kind) {
    case plain:
      return copy_blocks_here<plain>(run);
    case blanks:
      return copy_blocks_here<blanks>(run);
    case plus:
      return copy_blocks_here<plus>(run);
    case blanks | plus:
      return copy_blocks_here<blanks | plus>(run);
    case zeros:
      return copy_blocks_here<zeros>(run);
    case blanks | zeros:
      return copy_blocks_here<blanks | zeros>(run);
    case plus | zeros:
      return copy_blocks_here<plus | zeros>(run);
    default:
      return copy_blocks_here<blanks | plus | zeros>(run);
  }
}

// Reads one test case, or more where the pair loop goes on into the next,
// and writes the listings; false at the terminating 0.
bool solve() {
  const unsigned char *cursor = in_pos;
  ++test_cases;
  reading got;
  // A count of one digit, as in many cases of few pairs, is read first.
  if (const unsigned digit = cursor[0] - '0';
      digit < 10 && is_space(cursor[1])) {
    got = {token::number, static_cast<int32_t>(digit)};
    cursor += 2;
  } else {
    got = read_int(cursor);
  }
  in_pos = cursor;
  if (got.kind == token::end)
    die_input(end_offset(), {"input ended before the terminating 0"});
  if (got.kind != token::number) die_token(got.kind, 0, "the pair count");
  if (got.value == 0) return false;
  // Every call starts in the plain pair loop. Where it stops short, what
  // stopped it is dealt with, and a pair loop goes on.
  case_run run = copy_blocks_here<plain>({cursor, got.value, 0});
  unsigned kind = plain;
  while (run.done < run.count) {
    if (out_pos > block_limit) {
      flush_output();
    } else if (const unsigned seen = layout_of_pair(run.cursor) | kind;
               seen != kind) {
      // A layout that the loop did not expect: the loop that copies that
      // layout too takes over.
      kind = seen;
    } else {
      // A value that cannot be copied: the pair is read exactly. A refill
      // on the way only makes more room.
      const auto read_value = [&](std::string_view which) {
        const reading got = read_int(run.cursor);
        if (got.kind == token::number) return got.value;
        if (got.kind != token::end) die_token(got.kind, run.done + 1U, which);
        die_unfinished(static_cast<uint64_t>(run.done), run.count);
      };
      const int32_t input = read_value("the input value");
      write_block(input, read_value("the output value"));
      ++run.done;
    }
    run = copy_blocks_in(kind, run);
  }
  in_pos = run.cursor;
  write_sum(run.count > 0 ? static_cast<uint64_t>(run.count) : 0);
  return true;
}

constexpr std::string_view help =
    "Usage: program [--help | --version]\n"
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
    "argument.\n"
    "\n"
    "The manual page, program(1), has the details: man program\n";

// A bad command line: what is wrong, then where to look, and status 2.
[[noreturn]] void die_usage(std::string_view what, std::string_view arg,
                            std::string_view why) {
  escaped_text<100> arg_text;
  die_with(2, "",
           {what, " '", escape<100>(arg, arg_text), "'", why,
            "\nTry 'program --help' for more information."});
}

[[noreturn]] void print_and_exit(std::string_view text) {
  put(text);
  flush_output();
  std::_Exit(0);
}

// Handles the command line as GNU tools do: options in order, "--" ends
// them, and there are no operands. Returns only for a normal run.
void parse_arguments(int argc, char **argv) {
  const char *operand = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      if (operand == nullptr && i + 1 < argc) operand = argv[i + 1];
      break;
    }
    if (arg == "--help") print_and_exit(help);
    if (arg == "--version") print_and_exit("program " PROGRAM_VERSION "\n");
    if (arg.starts_with("--")) die_usage("unrecognized option", arg, "");
    if (arg.size() > 1 && arg[0] == '-')
      die_usage("invalid option --", {arg.data() + 1, 1}, "");
    if (operand == nullptr) operand = argv[i];
  }
  if (operand != nullptr)
    die_usage("unexpected argument", operand,
              " (the input is read from standard input)");
}

}  // namespace

int main(int argc, char **argv) {
  parse_arguments(argc, argv);
#if defined(WIDE_PAIR_LOOPS)
  wide_pair_loops = __builtin_cpu_supports("x86-64-v3");
#endif
  // A larger pipe lets the reader take whole buffers with fewer switches
  // between the two processes. A pipe that the caller made larger stays
  // so; where standard output is no pipe, or the size is refused, this
  // does nothing.
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size >= 0 && static_cast<std::size_t>(pipe_size) < out_size)
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(out_size));
  while (solve()) {
  }
  give_back_input();
  flush_output();
  return 0;
}
