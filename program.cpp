// program: reads integer mappings and writes, for each, a stack-machine
// listing that looks up a machine input modulo a prime (the target machine
// below) and leaves the sum of the matching output values.
//
// Input and output go through read(2) and write(2) with fixed buffers: a
// match block is constant text with two numbers in it, and a number is
// copied from the input in its shortest decimal form, so the per-pair work
// is finding where the two tokens end and a few fixed-size copies. The pair
// loop for the plainest layout (one whitespace byte between tokens, no plus
// signs, no leading zeros) is the fastest; others are taken once the input
// shows that it needs them, and anything else goes to an exact reader.
// The output buffer moves to a larger one once, in a long run.
//
// The sections follow the data: the grammar of the input, words of four
// and eight bytes, the table of the builds of the pair loops, the input
// buffer, the exact reader, the target machine and the instruction text,
// the output buffer, the exact path's writer, messages about the input,
// the pair loops with their builds, the state of a run, one test case, the
// command line.
//
// Tests compile this file as a unit, with main renamed (tests/unit_test.cpp
// and the fuzz harness), to reach the pieces below directly.

#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif
// The confinement's filter is written for x86-64 Linux; x32, whose calls
// have numbers of their own, is not confined.
#if defined(__x86_64__) && defined(__linux__) && !defined(__ILP32__)
#define PROGRAM_HAS_CONFINEMENT 1
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstddef>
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
// The grammar of the input, byte by byte. Everything that tells bytes apart
// (the byte table, the exact reader and the three classifiers of the pair
// loops) takes its constants from here.

// Whitespace is what "%d" skips in the C locale: the blank and the five
// control bytes from tab to carriage return (\t \n \v \f \r).
constexpr unsigned char blank = ' ';
constexpr unsigned char first_control_space = '\t';
constexpr unsigned control_spaces = 5;
constexpr unsigned char first_digit = '0';
constexpr unsigned digit_values = 10;
constexpr unsigned char minus = '-';
constexpr unsigned char plus_sign = '+';

constexpr bool in_range(unsigned char c, unsigned char first, unsigned count) {
  return static_cast<unsigned char>(c - first) < count;
}
constexpr bool is_whitespace(unsigned char c) {
  return c == blank || in_range(c, first_control_space, control_spaces);
}
constexpr bool is_digit(unsigned char c) {
  return in_range(c, first_digit, digit_values);
}

// What a byte is, in bits, in one table, so that the pair loops keep one
// address for it: whitespace, a byte that may start a value (a digit or a
// minus), a plus.
enum byte_kind : unsigned char {
  space_byte = 1,
  value_start_byte = 2,
  plus_byte = 4,
};
struct byte_kind_table {
  unsigned char of[256];
  constexpr byte_kind_table() : of{} {
    for (unsigned c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      of[c] = static_cast<unsigned char>(
          (is_whitespace(byte) ? space_byte : 0) |
          (is_digit(byte) || byte == minus ? value_start_byte : 0) |
          (byte == plus_sign ? plus_byte : 0));
    }
  }
};
constexpr byte_kind_table byte_kinds;
constexpr bool is_space(unsigned char c) {
  return (byte_kinds.of[c] & space_byte) != 0;
}

// ---------------------------------------------------------------------------
// Words of four and eight bytes, the first byte lowest on either byte
// order.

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
// The builds of the pair loops: one for every machine (words of eight
// bytes), one for every x86-64 processor (SSE2) and one for x86-64
// processors with AVX2, BMI1, BMI2 and MOVBE. main chooses one, once; the
// builds themselves stand at the start of the pair loops below.

// A test case under way: where the input stands, how many pairs it has and
// how many of them are written.
struct case_run {
  const unsigned char *cursor;
  int32_t count;
  int32_t done;
};

// What a layout of the input has beyond the plainest one, where each token
// is already in its shortest form and follows a single whitespace byte:
// one bit each, and a layout is any set of them.
enum layout_bit : unsigned {
  blanks_bit,      // runs of whitespace
  plus_bit,        // a plus sign on positive values
  zeros_bit,       // leading zeros
  range_ends_bit,  // ten-digit values from 2147483600 on, near the range's
                   // ends; rare in most input, and a pair loop that checks
                   // them costs more per pair
  layout_bits
};
constexpr unsigned plain = 0;
constexpr unsigned blanks = 1u << blanks_bit;
constexpr unsigned plus = 1u << plus_bit;
constexpr unsigned zeros = 1u << zeros_bit;
constexpr unsigned range_ends = 1u << range_ends_bit;
constexpr unsigned layouts = 1u << layout_bits;

struct pair_loop_build {
  std::string_view name;
  // What the build needs of the processor, as /proc/cpuinfo names it on
  // Linux, blank-separated; empty for none. runs_here asks the processor
  // itself; the tests check the one against the other.
  std::string_view processor_flags;
  bool (*runs_here)();
  uint64_t (*count_line_feeds)(const unsigned char *, const unsigned char *);
  case_run (*pair_loop_for[layouts])(case_run);
};

const pair_loop_build *chosen_build = nullptr;  // set once by main

// ---------------------------------------------------------------------------
// Input: a buffer with a sentinel byte after the data. The sentinel is
// neither whitespace nor a digit, so the scanning loops stop at it without
// a bounds check per byte; a token that meets it is finished by the exact
// byte-at-a-time reader.

// 64 KiB: what a pipe holds by default, so that one read takes all that a
// writer has left in it; from a pipe, that much past the terminating 0 may
// be consumed.
constexpr std::size_t in_size = std::size_t{64} * 1024;
constexpr unsigned char sentinel = 'x';
static_assert(!is_whitespace(sentinel) && !is_digit(sentinel));
// Past the sentinel: the pair loops read a 32-byte window from where a
// pair may start, up to the sentinel, and copy 16 bytes from a value that
// starts near the window's end; the exact reader loads 16 bytes from where
// a token starts.
constexpr std::size_t in_padding = 64;
alignas(64) unsigned char in_buf[in_size + 1 + in_padding] = {sentinel};

// Where the input stands. Lines are counted a whole buffer at a time when
// it is used up, not per token, so the pair loops pay nothing for them.
struct input_state {
  const unsigned char *pos = in_buf;
  const unsigned char *end = in_buf;
  bool eof = false;
  uint64_t offset = 0;         // of in_buf[0] in the input
  uint64_t lines_before = 0;   // line feeds before in_buf[0]
  uint64_t column_before = 0;  // bytes between the last of them and in_buf[0]
  uint64_t test_cases = 0;     // begun so far; the last is being read
};
input_state input;

// The line feeds in [p, end), lanes bytes at a time, in byte-wide
// counters: a byte holds 255 at most, so the counters are summed after 255
// vectors at the latest, before any can wrap.
typedef unsigned char bytes16 __attribute__((vector_size(16)));
typedef unsigned char bytes32 __attribute__((vector_size(32)));
template <typename vector>
[[gnu::always_inline]] inline uint64_t count_line_feeds_by(
    const unsigned char *p, const unsigned char *end) {
  constexpr std::size_t lanes = sizeof(vector);
  constexpr std::size_t most_vectors = 255;
  uint64_t count = 0;
  while (static_cast<std::size_t>(end - p) >= lanes) {
    const std::size_t vectors = std::min<std::size_t>(
        static_cast<std::size_t>(end - p) / lanes, most_vectors);
    const unsigned char *const stop = p + vectors * lanes;
    vector sum{};
#pragma GCC unroll 4
    for (; p != stop; p += lanes) {
      vector bytes;
      std::memcpy(&bytes, p, lanes);
      sum -= bytes == '\n';  // a match is all ones: minus one adds one
    }
    for (std::size_t i = 0; i < lanes; ++i) count += sum[i];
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
  const uint64_t feeds = chosen_build->count_line_feeds(in_buf, input.end);
  input.lines_before += feeds;
  if (feeds != 0)
    input.column_before = static_cast<uint64_t>(
        input.end - last_line_feed(in_buf, input.end) - 1);
  else
    input.column_before += static_cast<uint64_t>(input.end - in_buf);
  input.offset += static_cast<uint64_t>(input.end - in_buf);
}

// Waits until fd is ready: a parent, or a terminal or pipe shared with
// others, may have left it non-blocking. False, with errno set, where poll
// fails (as it does without room for its one descriptor, under
// RLIMIT_NOFILE 0): the caller reports it, as it would a failed read or
// write, rather than try again at once for ever.
bool await_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  for (;;) {
    if (poll(&ready, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK; }

[[noreturn]] void die_errno(std::string_view what);
void flush_output();

// Refills the empty input buffer; false at the end of the input. What is
// pending goes out first, so that an interactive user sees each listing
// once it is complete.
bool refill() {
  if (input.eof) return false;
  flush_output();
  count_buffer();
  ssize_t got;
  while ((got = read(STDIN_FILENO, in_buf, in_size)) < 0) {
    if (errno == EINTR) continue;
    if (!would_block() || !await_ready(STDIN_FILENO, POLLIN))
      die_errno("read error");
  }
  input.pos = in_buf;
  input.end = in_buf + got;
  in_buf[got] = sentinel;
  input.eof = got == 0;
  return !input.eof;
}

bool input_is_regular_file();

// Hands the input that follows the last token back to the file, so that
// the next reader of a shared regular file goes on from there. The readers
// consume the whitespace after a token; that byte goes back too.
void give_back_input() {
  const unsigned char *rest = input.pos;
  if (rest > in_buf && is_space(rest[-1])) --rest;
  if (rest != input.end && input_is_regular_file())
    lseek(STDIN_FILENO, -static_cast<off_t>(input.end - rest), SEEK_CUR);
}

// ---------------------------------------------------------------------------
// The exact reader: any token, wherever it stands, whatever cut it.

enum class token { number, end, not_number, out_of_range };

// What a read found, with the value when it is a number. Small enough to
// come back in registers, so the values never go through memory.
struct reading {
  token kind;
  int32_t value;
};

// The first bytes of the last token that the exact reader read, and where
// it began, for messages. A message shows shown_max bytes; one byte more
// tells whether the token was cut.
constexpr std::size_t shown_max = 32;
struct token_record {
  unsigned char shown[shown_max + 1];
  std::size_t length = 0;
  uint64_t offset = 0;
};
token_record last_token;

// The top bit of the first byte of word, from the lowest, that is not a
// digit once xored with '0' (that is, does not hold 0..9), and perhaps of
// later bytes. A byte of 10 or more sets the top bit of its sum with 0x76
// (0x80 - 10), or is itself 0x80 or more; the carry it may pass on reaches
// only later bytes.
inline uint64_t digit_stops(uint64_t word) {
  return ((word + bytes_of(0x80 - digit_values)) | word) & bytes_of(0x80);
}

// How many of the eight bytes of word, from the lowest, are digits once
// xored with '0'.
inline int digits_at_start(uint64_t word) {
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
  const bool negative = *p == minus;
  p += static_cast<std::size_t>(negative || *p == plus_sign);
  const uint64_t head = load8(p) ^ bytes_of(first_digit);
  int count = digits_at_start(head);
  uint32_t magnitude;
  if (count <= 4) {
    if (count == 0) return false;
    magnitude =
        four_digit_value(static_cast<uint32_t>(head) << (32 - 8 * count));
  } else if (count < 8) {
    magnitude = eight_digit_value(head << (64 - 8 * count));
  } else {
    const uint64_t rest = load8(p + 8) ^ bytes_of(first_digit);
    const int more = digits_at_start(rest);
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

// Reads the next token, from wherever input.pos is: skips whitespace
// across refills, then reads the token one byte at a time, however long it
// is. A token is a number when it is a sign, then digits, leading zeros
// allowed, with a value in the 32-bit range; out of that range when it is a
// sign and digits with a value beyond it; else not a number.
reading read_int_slowly() {
  for (;;) {
    while (input.pos != input.end && is_space(*input.pos)) ++input.pos;
    if (input.pos != input.end) break;
    if (!refill()) return {token::end, 0};
  }
  last_token.offset = input.offset + static_cast<uint64_t>(input.pos - in_buf);
  if (int32_t value; read_int_quickly(input.pos, value))
    return {token::number, value};
  // Reads until the token ends or, once it is not a number, until enough
  // of it is held for the message: a token that never ends must not stall
  // the run. Digits alone can still be a number (after leading zeros) or
  // out of range, so they are read however many there are.
  last_token.length = 0;
  token kind = token::number;
  bool negative = false;
  bool digits = false;
  uint64_t magnitude = 0;  // stops growing past the 32-bit range
  for (;;) {
    if (input.pos == input.end && !refill()) break;
    const unsigned char c = *input.pos;
    if (is_space(c)) {
      ++input.pos;  // as the quick reader does: the next token starts after
      break;
    }
    if (kind == token::not_number && last_token.length > shown_max) break;
    ++input.pos;
    const bool first = last_token.length == 0;
    if (last_token.length <= shown_max)
      last_token.shown[last_token.length++] = c;
    if (is_digit(c)) {
      digits = true;
      if (kind == token::number) {
        magnitude = magnitude * 10 + (c - first_digit);
        if (magnitude > uint64_t{INT32_MAX} + 1) kind = token::out_of_range;
      }
    } else if (first && (c == minus || c == plus_sign)) {
      negative = c == minus;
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
// hold in a register; input.pos is brought up to date only around the
// slow path.
inline reading read_int(const unsigned char *&cursor) {
  if (int32_t value; read_int_quickly(cursor, value)) [[likely]]
    return {token::number, value};
  input.pos = cursor;
  const reading got = read_int_slowly();
  cursor = input.pos;
  return got;
}

// A pair count of one digit followed by whitespace at p, as in many inputs
// of small cases, or digit_values for anything else.
inline unsigned one_digit_count(const unsigned char *p) {
  const unsigned digit = p[0] - first_digit;
  if (digit >= digit_values || !is_space(p[1])) return digit_values;
  return digit;
}

// ---------------------------------------------------------------------------
// The target machine and the instruction text.

// The target machine's one fact that the listing is built on: a match
// block raises x - a to the power 2^squaring_steps modulo a prime one
// above that power, which is 1 for a difference that is no multiple of the
// modulus and 0 for one that is (Fermat's little theorem). Everything
// below that depends on the machine (the block text and its size, the
// buffers and the help) follows from here.
constexpr unsigned squaring_steps = 8;
constexpr uint32_t modulus = (uint32_t{1} << squaring_steps) + 1;
constexpr bool is_prime(uint32_t n) {
  if (n < 2) return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}
static_assert(squaring_steps < 31, "the modulus is a 32-bit operand");
static_assert(is_prime(modulus), "2^squaring_steps + 1 must be prime");

// Text made at compile time: a writer, called once with a counter and once
// with a builder of the counted size, so that the text is exactly as long
// as what it holds.
struct text_counter {
  std::size_t length = 0;
  constexpr text_counter &add(std::string_view text) {
    length += text.size();
    return *this;
  }
  constexpr text_counter &add(uint64_t n) {
    do ++length;
    while ((n /= 10) != 0);
    return *this;
  }
};

template <std::size_t size>
struct text_builder {
  char bytes[size + 1] = {};  // with a terminating NUL, for no one but gdb
  std::size_t length = 0;
  constexpr text_builder &add(std::string_view text) {
    for (const char c : text) bytes[length++] = c;
    return *this;
  }
  constexpr text_builder &add(uint64_t n) {
    char digits[20];
    std::size_t count = 0;
    do digits[count++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    while (count > 0) bytes[length++] = digits[--count];
    return *this;
  }
  constexpr std::string_view view() const { return {bytes, length}; }
};

template <typename writer>
constexpr std::size_t length_of(writer write) {
  text_counter counter;
  write(counter);
  return counter.length;
}

template <std::size_t size, typename writer>
constexpr text_builder<size> text_of(writer write) {
  text_builder<size> text;
  write(text);
  return text;
}

// Constant text padded to whole 16-byte pieces, so that it is copied with a
// few wide moves instead of a byte loop or "rep movs".
constexpr std::size_t piece = 16;

// The pieces are a whole number of units, so that text copied a unit at a
// time stays inside it.
template <std::size_t length_, std::size_t unit = piece>
struct padded_text {
  static_assert(unit % piece == 0);
  static constexpr std::size_t length = length_;
  static constexpr std::size_t pieces =
      (length + unit - 1) / unit * (unit / piece);
  alignas(piece) char bytes[pieces * piece];
  constexpr padded_text(std::string_view text) : bytes{} {
    for (std::size_t i = 0; i < length; ++i) bytes[i] = text[i];
  }
  constexpr std::string_view view() const { return {bytes, length}; }
};
template <std::size_t size>
padded_text(const char (&)[size]) -> padded_text<size - 1>;

template <auto write, std::size_t unit = piece>
constexpr padded_text<length_of(write), unit> padded_text_of() {
  return {text_of<length_of(write)>(write).view()};
}

// The widest vector that a pair loop copies block text in.
constexpr std::size_t wide_piece = 32;

// A match block is block_head, the input value, block_middle, the output
// value and block_tail.
constexpr padded_text block_head{"DUP\nNUM "};
constexpr auto write_block_middle = [](auto &text) {
  text.add("\nSUB\n");
  for (unsigned step = 0; step < squaring_steps; ++step)
    text.add("DUP\nMUL\nNUM ").add(uint64_t{modulus}).add("\nMOD\n");
  text.add("NUM 1\nSUB\nINV\nNUM ");
};
constexpr auto block_middle = padded_text_of<write_block_middle, wide_piece>();
constexpr padded_text block_tail{"\nMUL\nSWP\n"};
constexpr padded_text sum_head{"DUP\nSUB\n"};
constexpr std::string_view sum_line = "ADD\n";
constexpr padded_text sum_end{"END\n\n"};

// The "ADD" lines repeat every four bytes, so a piece of four of them is
// stored again and again: output-bound however many there are.
constexpr padded_text sum_lines{"ADD\nADD\nADD\nADD\n"};
static_assert(sum_lines.length == piece);
// A sum tail of up to short_sum_terms terms, the common case, is written
// with fixed copies and no loop: four pieces, 16 terms, hold the cases of
// up to 16 pairs that many inputs are made of.
constexpr std::size_t short_sum_pieces = 4;
constexpr uint64_t short_sum_terms = short_sum_pieces * piece / sum_line.size();
constexpr std::size_t short_sum_room =
    (sum_head.pieces + short_sum_pieces + sum_end.pieces) * piece;

constexpr std::size_t lines_in(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}
// The lines of a listing, as --help gives them: lines_per_pair for each
// pair (its block and its "ADD"), and lines_per_case besides (the empty
// line after "END" is not one of them).
constexpr std::size_t lines_per_pair =
    lines_in(block_head.view()) + lines_in(block_middle.view()) +
    lines_in(block_tail.view()) + lines_in(sum_line);
constexpr std::size_t lines_per_case =
    lines_in(sum_head.view()) + lines_in(sum_end.view()) - 1;

constexpr std::size_t int_width = 11;  // "-2147483648"
// Room for one match block, with the bytes that the piecewise copies write
// past their text, and for a short sum tail after it: a pair loop that
// ends a test case then has room for its sum tail without a check.
constexpr std::size_t block_room =
    (block_head.pieces + block_middle.pieces + block_tail.pieces) * piece +
    2 * int_width + short_sum_room;

// ---------------------------------------------------------------------------
// Output: one buffer, written out when a block might not fit, before every
// read, and at the end.

// The widest block, with both values of int_width bytes, and the block of a
// wide pair, two values of ten digits each with a whitespace byte after
// it, as most random 32-bit values are: what the bounds below are made for.
constexpr std::size_t block_text_length =
    block_head.length + block_middle.length + block_tail.length;
constexpr std::size_t widest_block = block_text_length + 2 * int_width;
constexpr std::size_t wide_value = 10;  // digits
constexpr std::size_t wide_pair_input = 2 * (wide_value + 1);
constexpr std::size_t wide_pair_output = block_text_length + 2 * wide_value;

// 128 KiB to start: some hundreds of blocks a write, so that writes are
// few, in a buffer that stays in the processor's second-level cache and
// costs a short run few page faults. Once grow_after bytes have gone out,
// the buffer moves to a larger one on huge pages, and an output pipe grows
// to match: a write then takes all that one read of wide pairs makes, and
// a reader that takes that much at a time finds it waiting. On small pages
// a MiB measured 1.2 to 1.6 ms of page faults, more than its writes save
// before some 150 MiB of output; one huge page costs about 0.25 ms, which
// the writes make up within a few tens of MiB. A run of 10,000 pairs never
// gets that far.
constexpr std::size_t out_size = std::size_t{128} * 1024;
constexpr std::size_t large_out_size =
    std::bit_ceil(in_size / wide_pair_input * wide_pair_output);
constexpr uint64_t grow_after = uint64_t{4} * 1024 * 1024;
static_assert(out_size / widest_block >= 256);
static_assert(in_size / wide_pair_input * wide_pair_output <= large_out_size);
static_assert(large_out_size > out_size);
static_assert(10000 * widest_block < grow_after);
alignas(64) char out_buf[out_size + piece];  // a piece of slack past the end

struct output_state {
  char *begin = out_buf;
  char *pos = out_buf;
  char *end = out_buf + out_size;
  // A block is written only where block_room bytes remain before end.
  char *block_limit = out_buf + out_size - block_room;
  uint64_t written = 0;  // by flush_output, until the buffer has grown
  bool grown = false;
  // The most that one write of standard output may take: lowered by
  // write_all where a datagram socket refuses a record that large.
  std::size_t most_a_write = SIZE_MAX;
};
output_state output;

// Enlarges standard output to size bytes where it is a pipe smaller than
// that, or, where the size is refused (above /proc/sys/fs/pipe-max-size for
// a user), to the largest half, quarter... of it that is allowed. A pipe
// that the caller made larger stays so; where standard output is no pipe,
// this does nothing.
void grow_pipe(std::size_t size) {
  const int pipe_size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
  if (pipe_size < 0) return;
  for (; size > static_cast<std::size_t>(pipe_size); size /= 2)
    if (fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(size)) >= 0) return;
}

// The larger buffer, mapped once: where the program runs many times in one
// process (the unit tests, the fuzzing harness), each run sets output back
// and the next that grows takes the same pages.
char *large_buf = nullptr;

// Called with the buffer empty, so nothing moves. Where the system has no
// huge page to give, the same bytes come in small pages, all at once;
// where it has no memory to map (or an address space too small), the
// output stays in out_buf, and the pipe as it is: it grows only to take
// the larger buffer's writes whole.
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

// Writes n bytes from p, at most `most` a write. A datagram socket
// (SOCK_DGRAM, SOCK_SEQPACKET) takes each write as one record and refuses
// one larger than its send buffer with EMSGSIZE; the text has no record
// boundaries to keep, so the write is halved until the socket takes it, and
// most keeps that size for the writes after it. A write that takes
// nothing would be tried again for ever: it fails as a full device does.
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

// A message on standard error, written once: no size to keep.
bool write_all(int fd, const char *p, std::size_t n) {
  std::size_t most = n;
  return write_all(fd, p, n, most);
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
  const auto pending = static_cast<std::size_t>(output.pos - output.begin);
  if (!write_all(STDOUT_FILENO, output.begin, pending, output.most_a_write))
    die_errno("write error");
  output.pos = output.begin;
  if (!output.grown && (output.written += pending) >= grow_after) grow_output();
}

void put(std::string_view text) {
  std::memcpy(output.pos, text.data(), text.size());
  output.pos += text.size();
}

// The writers below take and return the output position in a local
// variable: stores through a char pointer may alias any global, so going
// through output.pos would reload it after every store.

template <std::size_t size, std::size_t unit, std::size_t... i>
inline char *copy_pieces(char *p, const padded_text<size, unit> &text,
                         std::index_sequence<i...>) {
  if constexpr (size <= 8)
    std::memcpy(p, text.bytes, 8);
  else
    (std::memcpy(p + i * piece, text.bytes + i * piece, piece), ...);
  return p + text.length;
}

// The caller makes sure that text.pieces * piece bytes fit before the end
// of out_buf.
template <std::size_t size, std::size_t unit>
inline char *copy_text(char *p, const padded_text<size, unit> &text) {
  return copy_pieces(
      p, text, std::make_index_sequence<padded_text<size, unit>::pieces>{});
}

template <std::size_t size, std::size_t unit>
inline void put(const padded_text<size, unit> &text) {
  output.pos = copy_text(output.pos, text);
}

// Any sum tail, wherever the output stands.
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

// A sum tail of up to short_sum_terms terms, where short_sum_room bytes
// remain before output.end.
inline char *copy_short_sum(char *p, uint64_t terms) {
  p = copy_text(p, sum_head);
  for (std::size_t i = 0; i < short_sum_pieces; ++i)
    std::memcpy(p + i * piece, sum_lines.bytes, piece);
  return copy_text(p + terms * sum_line.size(), sum_end);
}

inline void write_sum(uint64_t terms) {
  if (terms > short_sum_terms ||
      static_cast<std::size_t>(output.end - output.pos) < short_sum_room) {
    write_long_sum(terms);
    return;
  }
  output.pos = copy_short_sum(output.pos, terms);
}

// ---------------------------------------------------------------------------
// The exact path's writer: a block with its two numbers formatted.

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

// The exact path's block, for a pair whose values are already read. The
// caller makes sure that the block fits.
void write_block(int32_t input_value, int32_t output_value) {
  char *p = copy_text(output.pos, block_head);
  p = copy_text(format_int(p, input_value), block_middle);
  p = format_int(p, output_value);
  output.pos = copy_text(p, block_tail);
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
  if (offset < input.offset)
    return {input.lines_before + 1,
            input.column_before - (input.offset - offset) + 1};
  const unsigned char *const at = in_buf + (offset - input.offset);
  const unsigned char *const feed = last_line_feed(in_buf, at);
  if (feed == nullptr)
    return {input.lines_before + 1,
            input.column_before + static_cast<uint64_t>(at - in_buf) + 1};
  return {input.lines_before + chosen_build->count_line_feeds(in_buf, at) + 1,
          static_cast<uint64_t>(at - feed)};
}

uint64_t end_offset() {
  return input.offset + static_cast<uint64_t>(input.end - in_buf);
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

// Reports the token that the exact reader last read, which is not what
// was expected: the pair count when pair is 0, else a value of that pair.
[[noreturn]] void die_token(token got, uint64_t pair,
                            std::string_view expected) {
  decimal case_text, pair_text;
  escaped_text<shown_max> token_text;
  const std::string_view why =
      got == token::out_of_range ? " (out of the 32-bit range)" : "";
  const std::string_view found = escape<shown_max>(
      {reinterpret_cast<const char *>(last_token.shown), last_token.length},
      token_text);
  const std::string_view case_number =
      decimal_text(case_text, input.test_cases);
  if (pair == 0)
    die_input(last_token.offset, {"test case ", case_number, ": expected ",
                                  expected, ", found '", found, "'", why});
  die_input(last_token.offset, {"test case ", case_number, ", pair ",
                                decimal_text(pair_text, pair), ": expected ",
                                expected, ", found '", found, "'", why});
}

[[noreturn]] void die_unfinished(uint64_t done, int32_t count) {
  decimal case_text, done_text, count_text;
  die_input(end_offset(),
            {"test case ", decimal_text(case_text, input.test_cases),
             ": input ended after ", decimal_text(done_text, done), " of ",
             decimal_text(count_text, static_cast<uint64_t>(count)), " pairs"});
}

// ---------------------------------------------------------------------------
// The pair loops: the blocks of a run of pairs, each value copied from the
// input in its shortest form, with no call and no branch on the sign.
//
// A pair window is pair_window bytes from where a pair starts: it holds
// any pair of the layouts that other tools write (two values of 11 bytes,
// or of 12 with zero padding, and the whitespace between them), and it is
// one AVX2 vector, two SSE2 vectors or four words. A pair that does not fit
// in it is read exactly. Its bytes are classified at once, a build's
// bits_per_byte bits for each byte (one, or two where a build gathers two
// more cheaply than one; all of a byte's bits alike), the first byte
// lowest.
constexpr unsigned pair_window = 32;
struct byte_classes {
  uint64_t stops;   // no digit; every bit past the window is set
  uint64_t spaces;  // runs of whitespace only: whitespace
  uint64_t signs;   // runs of whitespace only: a minus, or a plus where
                    // the layout has them
  uint64_t zero;    // leading zeros only: a '0'
};

// The classes of a window's bytes, written once for every build over the
// few primitives that each build supplies for its vectors of lanes bytes:
//   load(p)              a vector from p;
//   splat(c), range(low, count)
//                        the constants that equal and within compare with,
//                        made once before a pair loop;
//   equal(v, c), within(v, r), either(a, b)
//                        the bytes of v that are c, that lie in r, that
//                        are in a or b;
//   mask(v)              bits_per_byte bits for each byte of v, the first
//                        lowest;
//   keep(c)              holds a constant in a register across the loop,
//                        where the build needs telling.
// These bodies are always inlined, and the AVX2 build's only into its own
// functions, compiled for AVX2: its vectors never pass between functions
// of two ABIs, which is what GCC warns of when it reads them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <typename build>
struct classifier_constants {
  typename build::range_constant digit, control;
  typename build::byte_constant blank, minus, plus, zero;
};

// What the classes of a layout compare with, beyond the digits: whitespace
// and signs where it has runs of whitespace, a plus where it has plus
// signs too, a '0' where it has leading zeros.
struct comparisons {
  bool runs, plus, zero;
  // The vectors of classifier_constants that the layout uses.
  constexpr std::size_t constants() const {
    return 2 + (runs ? 4 + (plus ? 1 : 0) : 0) + (zero ? 1 : 0);
  }
};
constexpr comparisons comparisons_of(unsigned kind) {
  const bool runs = (kind & blanks) != 0;
  return {runs, runs && (kind & plus) != 0, (kind & zeros) != 0};
}

template <typename build, unsigned kind>
[[gnu::always_inline]] inline classifier_constants<build> constants_of() {
  constexpr comparisons uses = comparisons_of(kind);
  classifier_constants<build> c{
      build::range(first_digit, digit_values),
      build::range(first_control_space, control_spaces),
      build::splat(blank),
      build::splat(minus),
      build::splat(plus_sign),
      build::splat(first_digit)};
  build::keep(c.digit);
  if constexpr (uses.runs) {
    build::keep(c.control);
    build::keep(c.blank);
    build::keep(c.minus);
  }
  if constexpr (uses.plus) build::keep(c.plus);
  if constexpr (uses.zero) build::keep(c.zero);
  return c;
}

template <typename build, unsigned kind, std::size_t... vector>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<build> &c,
    std::index_sequence<vector...>) {
  constexpr std::size_t lanes = build::lanes;
  uint64_t digits = 0, spaces = 0, signs = 0, zero = 0;
  constexpr comparisons uses = comparisons_of(kind);
  const auto classify_vector = [&](std::size_t at) {
    const auto v = build::load(p + at);
    const std::size_t bit = at * build::bits_per_byte;
    digits |= build::mask(build::within(v, c.digit)) << bit;
    if constexpr (uses.runs) {
      spaces |= build::mask(build::either(build::equal(v, c.blank),
                                          build::within(v, c.control)))
                << bit;
      auto sign = build::equal(v, c.minus);
      if constexpr (uses.plus)
        sign = build::either(sign, build::equal(v, c.plus));
      signs |= build::mask(sign) << bit;
    }
    if constexpr (uses.zero)
      zero |= build::mask(build::equal(v, c.zero)) << bit;
  };
  (classify_vector(vector * lanes), ...);
  return {~digits, spaces, signs, zero};
}

template <typename build, unsigned kind>
[[gnu::always_inline]] inline byte_classes classes_of(
    const unsigned char *p, const classifier_constants<build> &c) {
  static_assert(pair_window % build::lanes == 0);
  return classes_of<build, kind>(
      p, c, std::make_index_sequence<pair_window / build::lanes>{});
}
#pragma GCC diagnostic pop

// What the word, SSE2 and NEON builds share: each runs wherever it
// compiles, and counts line feeds 16 bytes at a time (in a vector where
// there are vectors). The entry points to the classification are the same
// for all three.
template <typename build>
struct build_for_every_processor {
  static bool runs_here() { return true; }
  typedef char tail_vector __attribute__((vector_size(piece)));
  template <unsigned kind>
  static classifier_constants<build> make_constants() {
    return constants_of<build, kind>();
  }
  template <unsigned kind>
  [[gnu::always_inline]] static byte_classes classify(
      const unsigned char *p, const classifier_constants<build> &c) {
    return classes_of<build, kind>(p, c);
  }
  static uint64_t count_line_feeds(const unsigned char *p,
                                   const unsigned char *end) {
    return count_line_feeds_by<bytes16>(p, end);
  }
};

// What the word and SSE2 builds share besides: one bit a byte, and no
// constant held in a register.
template <typename build>
struct build_keeping_no_constant : build_for_every_processor<build> {
  static constexpr unsigned bits_per_byte = 1;
  static constexpr bool keeps_constants = false;
  template <typename constant>
  static void keep(constant &) {}
};

// The word build: eight bytes at a time in a word, on any machine. Its
// byte masks hold the top bit of each byte.
struct word_build : build_keeping_no_constant<word_build> {
  static constexpr std::string_view name = "word";
  static constexpr std::string_view processor_flags{};
  static constexpr std::size_t lanes = 8;
  static constexpr std::size_t window_vectors = 0;  // it is in words
  // Text in vectors of the machine's own, where it has them.
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 16;
  [[gnu::always_inline]] static void keep_text(text_vector &v) {
#if defined(__x86_64__)
    asm("" : "+x"(v));
#elif defined(__aarch64__)
    asm("" : "+w"(v));
#else
    (void)v;  // left to the compiler
#endif
  }
  using byte_constant = uint64_t;
  struct range_constant {
    uint64_t low, past;  // low, and 0x80 - count, in every byte
  };

  static uint64_t load(const unsigned char *p) { return load8(p); }
  static byte_constant splat(unsigned char c) { return bytes_of(c); }
  // count <= 0x80.
  static range_constant range(unsigned char low, unsigned char count) {
    return {bytes_of(low), bytes_of(static_cast<unsigned char>(0x80 - count))};
  }
  // Exactly: no carry crosses a byte.
  static uint64_t equal(uint64_t word, byte_constant c) {
    const uint64_t x = word ^ c;
    return ~(((x & bytes_of(0x7f)) + bytes_of(0x7f)) | x) & bytes_of(0x80);
  }
  static uint64_t within(uint64_t word, const range_constant &r) {
    const uint64_t x = (word | bytes_of(0x80)) - r.low;  // no borrow
    const uint64_t below_low = ~x & bytes_of(0x80);
    const uint64_t past =
        (((x & bytes_of(0x7f)) + r.past) | below_low | (word & bytes_of(0x80)));
    return ~past & bytes_of(0x80);
  }
  static uint64_t either(uint64_t a, uint64_t b) { return a | b; }
  // The top bits, gathered into the low eight bits.
  static uint64_t mask(uint64_t word) {
    return (word * 0x0002040810204081u) >> 56;
  }
};

#if defined(__x86_64__)
// Adding 0x80 - low moves the bytes low.. to -128.., so that one signed
// comparison of bytes finds a range of them; the add wraps.
constexpr char range_shift(unsigned char low) {
  return static_cast<char>(0x80 - low);
}
constexpr char range_limit(unsigned count) {
  return static_cast<char>(-128 + static_cast<int>(count));
}

// The SSE2 build: sixteen bytes at a time, which every x86-64 has.
struct sse2_build : build_keeping_no_constant<sse2_build> {
  static constexpr std::string_view name = "sse2";
  static constexpr std::string_view processor_flags = "sse2";
  static constexpr std::size_t lanes = 16;
  static constexpr std::size_t window_vectors = pair_window / lanes;
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 16;
  [[gnu::always_inline]] static void keep_text(text_vector &v) {
    asm("" : "+x"(v));
  }
  using byte_constant = __m128i;
  struct range_constant {
    __m128i shift, limit;
  };

  static __m128i load(const unsigned char *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  }
  static __m128i splat(unsigned char c) {
    return _mm_set1_epi8(static_cast<char>(c));
  }
  static range_constant range(unsigned char low, unsigned count) {
    return {_mm_set1_epi8(range_shift(low)), _mm_set1_epi8(range_limit(count))};
  }
  static __m128i equal(__m128i v, __m128i c) { return _mm_cmpeq_epi8(v, c); }
  static __m128i within(__m128i v, const range_constant &r) {
    return _mm_cmpgt_epi8(r.limit, _mm_add_epi8(v, r.shift));
  }
  static __m128i either(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
  static uint64_t mask(__m128i v) {
    return static_cast<uint32_t>(_mm_movemask_epi8(v));
  }
};

#endif

#if defined(__aarch64__)
// The NEON build, which every AArch64 processor has: a pair window in two
// 16-byte vectors, loaded apart into its even and its odd bytes. NEON has
// no instruction that gathers a bit of each byte, but a narrowing shift
// takes four bits of each byte of a vector, in order, into a word: after a
// select that puts two bits of each byte of the one vector beside two of
// the other, that word holds two bits for each of the window's 32 bytes,
// in their order. Three instructions a class; one bit a byte costs more.
struct neon_build : build_for_every_processor<neon_build> {
  static constexpr std::string_view name = "neon";
  // Nothing beyond the machine: the AArch64 ABI has Advanced SIMD always
  // (and under qemu-user, /proc/cpuinfo is the host's).
  static constexpr std::string_view processor_flags{};
  static constexpr std::size_t lanes = pair_window;
  static constexpr unsigned bits_per_byte = 2;
  static constexpr std::size_t window_vectors = 2;
  typedef char text_vector __attribute__((vector_size(piece)));
  static constexpr std::size_t vector_registers = 32;
  template <typename vector>  // text_vector or tail_vector
  [[gnu::always_inline]] static void keep_text(vector &v) {
    asm("" : "+w"(v));
  }
  using byte_constant = uint8x16_t;
  struct range_constant {
    uint8x16_t low, count;
  };
  // Its loop has registers to spare. Without these the compiler makes
  // ten_digit_limit again for each value, in four instructions, and the
  // vector constants again for each test case.
  static constexpr bool keeps_constants = true;
  static void keep(uint64_t &word) { asm("" : "+r"(word)); }
  static void keep(uint8x16_t &c) { asm("" : "+w"(c)); }
  static void keep(range_constant &r) { asm("" : "+w"(r.low), "+w"(r.count)); }

  // The even bytes of the window in val[0], the odd ones in val[1].
  static uint8x16x2_t load(const unsigned char *p) { return vld2q_u8(p); }
  static uint8x16_t splat(unsigned char c) { return vdupq_n_u8(c); }
  static range_constant range(unsigned char low, unsigned char count) {
    return {vdupq_n_u8(low), vdupq_n_u8(count)};
  }
  static uint8x16x2_t equal(uint8x16x2_t v, uint8x16_t c) {
    return {{vceqq_u8(v.val[0], c), vceqq_u8(v.val[1], c)}};
  }
  // The subtraction wraps, so that one unsigned comparison finds the range.
  static uint8x16x2_t within(uint8x16x2_t v, const range_constant &r) {
    return {{vcltq_u8(vsubq_u8(v.val[0], r.low), r.count),
             vcltq_u8(vsubq_u8(v.val[1], r.low), r.count)}};
  }
  static uint8x16x2_t either(uint8x16x2_t a, uint8x16x2_t b) {
    return {{vorrq_u8(a.val[0], b.val[0]), vorrq_u8(a.val[1], b.val[1])}};
  }
  // The select takes bits 0, 1, 4 and 5 of each byte from the even bytes,
  // the others from the odd ones. A 16-bit lane i of it then holds two
  // bits of each of window bytes 4i to 4i + 3, in order, in its bits 4 to
  // 11 (those of bytes 4i and 4i + 1 in its low byte), which the shift
  // narrows into byte i of the word.
  static uint64_t mask(uint8x16x2_t v) {
    const uint8x16_t mixed = vbslq_u8(vdupq_n_u8(0x33), v.val[0], v.val[1]);
    uint64_t bits = vget_lane_u64(
        vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mixed), 4)), 0);
    asm("" : "+r"(bits));  // moved out once, not again for every use
    return bits;
  }
};
#endif

// The AVX2 build, on x86-64. clang checks the ABI of every call in the
// shared templates above before it inlines them, so it has the AVX2 build
// only where the whole program is compiled for AVX2 (as the fuzzing
// harness's AVX2 build is); GCC has it always.
#if defined(__x86_64__) && (!defined(__clang__) || defined(__AVX2__))
#define PROGRAM_AVX2_LOOPS 1
#endif

#if defined(PROGRAM_AVX2_LOOPS)
// The AVX2 build: a pair window in one 32-byte vector, and the block text
// stored 32 bytes at a time. Its functions are compiled for these features
// in addition to what the whole program is compiled for, so that any
// -march works with them; its vectors pass only between them.
#define AVX2_FEATURES "avx2,bmi,bmi2,movbe"
struct avx2_build {
  static constexpr std::string_view name = "avx2";
  static constexpr std::string_view processor_flags = "avx2 bmi1 bmi2 movbe";
  static constexpr std::size_t lanes = 32;
  static constexpr unsigned bits_per_byte = 1;
  static bool runs_here() {
    // MOVBE is one of the x86-64-v3 features that not every compiler's
    // __builtin_cpu_supports knows; cpuid tells.
    unsigned eax, ebx, ecx, edx;
    const bool movbe =
        __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_MOVBE) != 0;
    return movbe && __builtin_cpu_supports("avx2") &&
           __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
  }

  using byte_constant = __m256i;
  struct range_constant {
    __m256i shift, limit;
  };
  static constexpr bool keeps_constants = true;
  static constexpr std::size_t window_vectors = 1;
  // No more than 16-byte aligned: a local of 32-byte alignment makes the
  // loop realign its stack frame, which costs it a register.
  typedef char text_vector
      __attribute__((vector_size(wide_piece), aligned(piece)));
  static constexpr std::size_t vector_registers = 16;

  [[gnu::target(AVX2_FEATURES)]] static __m256i load(const unsigned char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  [[gnu::target(AVX2_FEATURES)]] static __m256i splat(unsigned char c) {
    return _mm256_set1_epi8(static_cast<char>(c));
  }
  [[gnu::target(AVX2_FEATURES)]] static range_constant range(unsigned char low,
                                                             unsigned count) {
    return {_mm256_set1_epi8(range_shift(low)),
            _mm256_set1_epi8(range_limit(count))};
  }
  // Hidden from the compiler, which would otherwise make each constant
  // again for every pair.
  [[gnu::target(AVX2_FEATURES)]] static void keep(__m256i &c) {
    asm("" : "+x"(c));
  }
  [[gnu::target(AVX2_FEATURES)]] static void keep(range_constant &r) {
    asm("" : "+x"(r.shift), "+x"(r.limit));
  }
  // The loop has no general register to spare.
  static void keep(uint64_t &) {}
  typedef char tail_vector __attribute__((vector_size(piece)));
  // Not compiled for AVX2 itself, so that the pair loop's shared code can
  // call it; it is only ever inlined into the AVX2 pair loops. clang checks
  // the size of an asm operand before it inlines, so its builds (the
  // fuzzing harness) leave the text to the compiler.
  [[gnu::always_inline]] static void keep_text(
      [[maybe_unused]] text_vector &v) {
#if !defined(__clang__)
    asm("" : "+x"(v));
#endif
  }
  [[gnu::always_inline]] static void keep_text(tail_vector &v) {
    asm("" : "+x"(v));
  }
  [[gnu::target(AVX2_FEATURES)]] static __m256i equal(__m256i v, __m256i c) {
    return _mm256_cmpeq_epi8(v, c);
  }
  [[gnu::target(AVX2_FEATURES)]] static __m256i within(
      __m256i v, const range_constant &r) {
    return _mm256_cmpgt_epi8(r.limit, _mm256_add_epi8(v, r.shift));
  }
  [[gnu::target(AVX2_FEATURES)]] static __m256i either(__m256i a, __m256i b) {
    return _mm256_or_si256(a, b);
  }
  [[gnu::target(AVX2_FEATURES)]] static uint64_t mask(__m256i v) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(v));
  }

  // The entry points, as the other builds have them, compiled for AVX2.
  template <unsigned kind>
  [[gnu::target(AVX2_FEATURES),
    gnu::flatten]] static classifier_constants<avx2_build>
  make_constants() {
    return constants_of<avx2_build, kind>();
  }
  template <unsigned kind>
  [[gnu::target(AVX2_FEATURES), gnu::flatten]] static byte_classes classify(
      const unsigned char *p, const classifier_constants<avx2_build> &c) {
    return classes_of<avx2_build, kind>(p, c);
  }
  [[gnu::target(AVX2_FEATURES)]] static uint64_t count_line_feeds(
      const unsigned char *p, const unsigned char *end) {
    return count_line_feeds_by<bytes32>(p, end);
  }
};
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
// Of the numbers that start with those eight digits, 2147483647 is the
// largest in range, and with a minus 2147483648.
constexpr unsigned largest_last_two = 47;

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
// ten digits must be clearly in range (others are read exactly); limit is
// ten_digit_limit. The sign is random in much real input, so it costs no
// branch.
template <unsigned kind, unsigned bits_per_byte>
inline bool find_value(const unsigned char *p, const byte_classes &classes,
                       std::size_t start, std::size_t end, std::size_t has_sign,
                       uint64_t limit, value_span &span) {
  std::size_t negative = has_sign;
  if constexpr ((kind & plus) != 0)
    negative &= static_cast<std::size_t>(p[start] == minus);
  const std::size_t digit_start = start + has_sign;
  const std::size_t digits = end - digit_start;  // wraps when there are none
  std::size_t first = digit_start;               // the first significant digit
  if constexpr ((kind & zeros) != 0) {
    // The first digit that is not 0, or end (no '0') when all are. Then a
    // value of zeros alone keeps its last, unless it has a sign: a signed
    // zero, like a sign alone, is left with no digits and read exactly.
    const std::size_t nonzero =
        digit_start +
        lowest_bit(~classes.zero >> (digit_start * bits_per_byte)) /
            bits_per_byte;
    first = std::min(nonzero, end - 1 + has_sign);
    span.minus = negative;
    span.start = first;
  } else {
    // Only a lone "0" may start with a zero, and it takes no sign.
    if (p[digit_start] == first_digit && (digits > 1 || negative != 0))
      return false;
    span.minus = 0;
    span.start = digit_start - negative;
  }
  // The significant digits, one more for ten of them from 2147483600 on:
  // from one to ten may be copied. Where the layout has values from
  // 2147483600 on, their last two digits are checked too.
  const uint64_t first_eight = first_byte_highest(p + first);
  const std::size_t beyond =
      end - first + static_cast<std::size_t>(first_eight >= limit);
  if (beyond - 1 >= 10) {
    if ((kind & range_ends) == 0 || end - first != 10 || first_eight != limit)
      return false;
    const unsigned last_two =
        (p[first + 8] - first_digit) * 10U + (p[first + 9] - first_digit);
    if (last_two > largest_last_two + negative) return false;
  }
  span.length = end - span.start;
  return true;
}

// Copies a value's shortest form to out, which moves past it; 16 bytes may
// be written.
template <unsigned kind>
inline char *copy_value(char *out, const unsigned char *p,
                        const value_span &span) {
  if constexpr ((kind & zeros) != 0) {
    *out = minus;
    out += span.minus;
  }
  std::memcpy(out, p + span.start, 16);
  return out + span.length;
}

// The block text that a pair loop stores for every pair, in vectors of
// build::text_vector. As many of the middle's vectors as the build's
// vector registers hold beside the rest of the loop's work are loaded
// before the loop and held in registers (build::keep_text tells the
// compiler to, where the build can); the rest are loaded from the text for
// every pair. That loop makes no calls: a call would clobber the
// registers.
template <typename build, unsigned kind>
struct block_vectors {
  using vector = typename build::text_vector;
  static constexpr std::size_t bytes = sizeof(vector);
  static_assert(bytes % piece == 0 && bytes <= wide_piece);
  static constexpr std::size_t middle = block_middle.pieces * piece / bytes;
  // Beside the text: the constants that the build keeps, the window, one
  // vector to work on it and the tail.
  static constexpr std::size_t others =
      (build::keeps_constants ? comparisons_of(kind).constants() : 0) +
      build::window_vectors + 2;
  static_assert(!build::keeps_constants ||
                    sizeof(typename build::range_constant) ==
                        2 * sizeof(typename build::byte_constant),
                "comparisons::constants counts a range as two vectors");
  static_assert(build::vector_registers > others,
                "no register is left for the block text");
  static constexpr std::size_t held =
      std::min(middle, build::vector_registers - others);
  vector middle_held[std::max<std::size_t>(held, 1)];
  typename build::tail_vector tail;
};

template <typename build, unsigned kind, std::size_t... i>
[[gnu::always_inline]] inline void load_block_vectors(
    block_vectors<build, kind> &text, std::index_sequence<i...>) {
  using vectors = block_vectors<build, kind>;
  (std::memcpy(&text.middle_held[i], block_middle.bytes + i * vectors::bytes,
               vectors::bytes),
   ...);
  static_assert(block_tail.pieces * piece <= sizeof text.tail);
  std::memcpy(&text.tail, block_tail.bytes, sizeof text.tail);
  (build::keep_text(text.middle_held[i]), ...);
  build::keep_text(text.tail);
}

// What a pair loop loads before it starts: the classifier's constants, the
// block text that it holds, and two words that every pair uses, which a
// build with general registers to spare keeps in them: ten_digit_limit,
// and the block's head.
template <typename build, unsigned kind>
struct loop_constants {
  classifier_constants<build> classes;
  block_vectors<build, kind> text;
  uint64_t ten_digit_limit, head;
};

// The middle of the block at out: the vectors held, then the rest.
template <typename build, unsigned kind, std::size_t at>
[[gnu::always_inline]] inline void copy_middle_vector(
    char *out, const block_vectors<build, kind> &text) {
  using vectors = block_vectors<build, kind>;
  if constexpr (at < vectors::held)
    std::memcpy(out + at * vectors::bytes, &text.middle_held[at],
                vectors::bytes);
  else
    std::memcpy(out + at * vectors::bytes,
                block_middle.bytes + at * vectors::bytes, vectors::bytes);
}

template <typename build, unsigned kind, std::size_t... at>
[[gnu::always_inline]] inline void copy_middle(
    char *out, const block_vectors<build, kind> &text,
    std::index_sequence<at...>) {
  (copy_middle_vector<build, kind, at>(out, text), ...);
}

// Where the two tokens of a pair stand in a window whose whitespace is
// spaces: the tokens are the runs of bytes that are no whitespace. Past
// the window every byte counts as a token byte, so that a token cut by the
// end of the window has no end in it, and is read exactly.
struct pair_tokens {
  uint64_t starts;  // the first byte of each token
  std::size_t first_start, first_end, second_start, second_end;
};

// The starts and ends come from a shift by one bit, not by a byte's bits:
// where a byte has two, they get only the lower, so that clearing the
// lowest bit clears a whole byte.
template <unsigned bits_per_byte>
inline pair_tokens tokens_of(uint64_t spaces) {
  const uint64_t tokens = ~spaces;
  const uint64_t starts = tokens & ~(tokens << 1);
  const uint64_t ends = spaces & (tokens << 1);
  const auto byte_of = [](uint64_t bits) {
    return lowest_bit(bits) / bits_per_byte;
  };
  return {starts, byte_of(starts), byte_of(ends),
          byte_of(starts & (starts - 1)), byte_of(ends & (ends - 1))};
}

// The common case of a pair, at in and out, in the layout kind: both values
// copied in their shortest form. Both tokens are found at once from the
// classes of the window's bytes and every check is made beside that, so
// that where the next pair starts is known after a short chain of work.
// Returns where the block ends, or nullptr when the pair needs another
// way; in then has not moved, and the bytes written at out are overwritten
// later.
template <typename build, unsigned kind>
[[gnu::always_inline]] inline char *copy_block(
    const unsigned char *&in, char *out,
    const loop_constants<build, kind> &constants) {
  const unsigned char *p = in;
  byte_classes classes = build::template classify<kind>(p, constants.classes);
  constexpr unsigned bits = build::bits_per_byte;
  constexpr uint64_t one_byte = (uint64_t{1} << bits) - 1;  // its bits
  std::size_t first_start = 0, first_sign, first_end;
  std::size_t second_start, second_sign, second_end;
  if constexpr ((kind & blanks) != 0) {
    pair_tokens tokens = tokens_of<bits>(classes.spaces);
    if (tokens.second_end >= pair_window) [[unlikely]] {
      // A pair wider than the window from where it stands, as in columns
      // of more than 16 bytes, may fit from its first token on.
      if (tokens.first_start - 1 >= pair_window - 1) return nullptr;
      p += tokens.first_start;
      classes = build::template classify<kind>(p, constants.classes);
      tokens = tokens_of<bits>(classes.spaces);
      if (tokens.second_end >= pair_window) return nullptr;
    }
    first_start = tokens.first_start;
    first_end = tokens.first_end;
    second_start = tokens.second_start;
    second_end = tokens.second_end;
    // What is neither a digit nor whitespace must be a sign that starts a
    // token.
    const uint64_t leading_signs = classes.signs & (tokens.starts * one_byte);
    if ((classes.stops & ~classes.spaces & ~leading_signs &
         ((uint64_t{2} << (second_end * bits + bits - 1)) - 1)) != 0)
      return nullptr;
    first_sign =
        static_cast<std::size_t>(leading_signs >> (first_start * bits)) & 1;
    second_sign =
        static_cast<std::size_t>(leading_signs >> (second_start * bits)) & 1;
  } else {
    // Each value starts at once, with a digit or a sign, and a sign is no
    // digit: the value ends at the first stop past its first byte. Where
    // the classes fill the word, a first value with no stop after it ends
    // at the window's end, pair_window, and the shift counts below would
    // pass the word's width; they wrap, and that value, too long to copy,
    // leaves the pair anyway. Elsewhere the bits past the window keep them
    // short.
    constexpr std::size_t count_mask =
        pair_window * bits < 64 ? ~std::size_t{0} : 63;
    const uint64_t stops = classes.stops;
    first_sign = static_cast<std::size_t>(stops) & 1;
    first_end = lowest_bit(stops & ~one_byte) / bits;
    second_start = first_end + 1;
    second_sign =
        static_cast<std::size_t>(stops >> (second_start * bits & count_mask)) &
        1;
    second_end = lowest_bit(stops & (~(one_byte << bits | one_byte)
                                     << (first_end * bits & count_mask))) /
                 bits;
    // A value cut by the end of the window has too many digits, except
    // where zeros are dropped.
    if (((kind & zeros) != 0 && second_end >= pair_window) ||
        !is_space(p[first_end]) || !is_space(p[second_end]) ||
        !starts_value<kind>(p[0]) || !starts_value<kind>(p[second_start]))
      return nullptr;
  }
  value_span first, second;
  if (!find_value<kind, bits>(p, classes, first_start, first_end, first_sign,
                              constants.ten_digit_limit, first) ||
      !find_value<kind, bits>(p, classes, second_start, second_end, second_sign,
                              constants.ten_digit_limit, second))
    return nullptr;
  store8(out, constants.head);
  char *o = copy_value<kind>(out + block_head.length, p, first);
  copy_middle(o, constants.text,
              std::make_index_sequence<block_vectors<build, kind>::middle>{});
  o = copy_value<kind>(o + block_middle.length, p, second);
  std::memcpy(o, &constants.text.tail, sizeof constants.text.tail);
  in = p + second_end + 1;
  return o + block_tail.length;
}

// The count of the next test case when it is one digit 1..9 followed by
// whitespace (after whitespace, where the layout has runs of it); cursor
// then moves past it. 0 for anything else, the terminating 0 among it.
template <unsigned kind>
inline int32_t read_small_count(const unsigned char *&cursor) {
  const unsigned char *p = cursor;
  if constexpr ((kind & blanks) != 0)
    while (is_space(*p)) ++p;
  // As one_digit_count, without the 0: written out, it costs a case of
  // one pair an instruction or three less.
  const unsigned digit = p[0] - first_digit;
  if (digit - 1 >= digit_values - 1 || !is_space(p[1])) return 0;
  cursor = p + 2;
  return static_cast<int32_t>(digit);
}

// Writes the blocks of the pairs from run on, while their values can be
// copied in their shortest form and the blocks fit in the output buffer.
// A test case that ends in the loop gets its short sum tail there, and the
// loop goes on into the next one when its count is small: a case of one
// pair then costs little more than its pair. Returns where it stopped, in
// the case it stopped in; the caller writes that case's sum tail.
template <typename build, unsigned kind>
[[gnu::always_inline]] inline case_run run_pairs(case_run run) {
  loop_constants<build, kind> constants;
  constants.classes = build::template make_constants<kind>();
  load_block_vectors(
      constants.text,
      std::make_index_sequence<block_vectors<build, kind>::held>{});
  static_assert(block_head.length <= sizeof constants.head);
  constants.ten_digit_limit = ten_digit_limit;
  constants.head = load8(block_head.bytes);
  build::keep(constants.ten_digit_limit);
  build::keep(constants.head);
  char *out = output.pos;
  // Kept in a register: through the global, every store of text would
  // reload it.
  char *const limit = output.block_limit;
  const unsigned char *cursor = run.cursor;
  int32_t left = run.count - run.done;  // of the case's pairs
  for (;;) {
    if (left > 0) {
      do {
        if (out > limit) goto stop;
        char *const end = copy_block<build, kind>(cursor, out, constants);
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
      ++input.test_cases;  // in memory: a register would cost every pair more
    }
  }
stop:
  output.pos = out;
  return {cursor, run.count, left > 0 ? run.count - left : run.count};
}

// The pair loop of a build for each layout is a function of its own, so
// that it has the registers to itself; everything it calls is compiled
// into it.
template <typename build>
struct pair_loops_of {
  template <unsigned kind>
  [[gnu::noinline, gnu::flatten]] static case_run loop(case_run run) {
    return run_pairs<build, kind>(run);
  }
};

#if defined(PROGRAM_AVX2_LOOPS)
template <>
struct pair_loops_of<avx2_build> {
  template <unsigned kind>
  [[gnu::noinline, gnu::flatten, gnu::target(AVX2_FEATURES)]] static case_run
  loop(case_run run) {
    return run_pairs<avx2_build, kind>(run);
  }
};
#undef AVX2_FEATURES
#endif

template <typename build, unsigned... kind>
constexpr pair_loop_build pair_loop_build_of(
    std::integer_sequence<unsigned, kind...>) {
  return {build::name,
          build::processor_flags,
          build::runs_here,
          build::count_line_feeds,
          {pair_loops_of<build>::template loop<kind>...}};
}

template <typename build>
constexpr pair_loop_build pair_loop_build_of() {
  return pair_loop_build_of<build>(
      std::make_integer_sequence<unsigned, layouts>{});
}

// The builds from the narrowest to the widest.
constexpr pair_loop_build pair_loop_builds[] = {
    pair_loop_build_of<word_build>(),
#if defined(__x86_64__)
    pair_loop_build_of<sse2_build>(),
#endif
#if defined(__aarch64__)
    pair_loop_build_of<neon_build>(),
#endif
#if defined(PROGRAM_AVX2_LOOPS)
    pair_loop_build_of<avx2_build>(),
#endif
};

// The widest build that the processor runs, unless the program was built
// with PROGRAM_PAIR_LOOPS naming one (for tests).
const pair_loop_build &choose_build() {
#if defined(PROGRAM_PAIR_LOOPS)
  constexpr std::size_t forced = [] {
    std::size_t i = 0;
    while (i < std::size(pair_loop_builds) &&
           pair_loop_builds[i].name != PROGRAM_PAIR_LOOPS)
      ++i;
    return i;
  }();
  static_assert(forced < std::size(pair_loop_builds),
                "PROGRAM_PAIR_LOOPS names no build of this machine");
  const pair_loop_build &build = pair_loop_builds[forced];
  if (!build.runs_here())
    die({"this processor cannot run the ", build.name, " pair loops"});
  return build;
#else
  return *std::find_if(
      std::rbegin(pair_loop_builds), std::rend(pair_loop_builds),
      [](const pair_loop_build &build) { return build.runs_here(); });
#endif
}

// ---------------------------------------------------------------------------
// The state of a run, set back as a process starts with it, for callers
// that run the program many times in one process (the unit tests, the
// fuzzing harness). Every global that a run changes is set back here; the
// larger output buffer stays mapped, for the next run that grows to take.
// main, which runs once, never calls it.

[[maybe_unused]] void reset_run() {
  input = {};
  output = {};
  last_token = {};
  in_buf[0] = sentinel;  // the first count is looked at before any read
}

// ---------------------------------------------------------------------------
// One test case.

// The layout of the pair at p, as far as it shows in the buffer.
unsigned layout_of_pair(const unsigned char *p) {
  unsigned seen = plain;
  for (int value = 0; value < 2; ++value) {
    if (is_space(*p)) seen |= blanks;
    while (is_space(*p)) ++p;
    const bool negative = *p == minus;
    if (*p == plus_sign) seen |= plus;
    if (*p == plus_sign || negative) ++p;
    if (*p == first_digit && (negative || is_digit(p[1]))) seen |= zeros;
    while (*p == first_digit) ++p;
    const unsigned char *const digits = p;
    while (is_digit(*p)) ++p;
    if (p - digits == 10 && first_byte_highest(digits) >= ten_digit_limit)
      seen |= range_ends;
    if (!is_space(*p)) break;
    ++p;
  }
  return seen;
}

// Reads and writes up to pairs pairs of run exactly, while their blocks
// fit. Out of line: the cold path then stays out of solve, which every
// test case runs.
[[gnu::noinline]] case_run write_pairs_exactly(case_run run, int32_t pairs) {
  const auto read_value = [&](std::string_view which) {
    const reading got = read_int(run.cursor);
    if (got.kind == token::number) return got.value;
    if (got.kind != token::end) die_token(got.kind, run.done + 1U, which);
    die_unfinished(static_cast<uint64_t>(run.done), run.count);
  };
  const int32_t stop = run.done + std::min(run.count - run.done, pairs);
  while (run.done < stop && output.pos <= output.block_limit) {
    const int32_t input_value = read_value("the input value");
    write_block(input_value, read_value("the output value"));
    ++run.done;
  }
  return run;
}

// A pair that a pair loop cannot copy is mostly a token cut by the end of
// a read, alone, or one of many (a layout wider than the window, values
// near the end of the range). So the exact path takes one pair, and twice
// as many each time the pair loop then stops at once, up to this many: a
// failed try of the loop then costs little per pair.
constexpr int32_t longest_exact_run = 64;

// Reads one test case, or more where the pair loop goes on into the next,
// and writes the listings; false at the terminating 0.
bool solve() {
  const unsigned char *cursor = input.pos;
  ++input.test_cases;
  reading got;
  if (const unsigned count = one_digit_count(cursor); count < digit_values) {
    got = {token::number, static_cast<int32_t>(count)};
    cursor += 2;
  } else {
    got = read_int(cursor);
  }
  input.pos = cursor;
  if (got.kind == token::end)
    die_input(end_offset(), {"input ended before the terminating 0"});
  if (got.kind != token::number) die_token(got.kind, 0, "the pair count");
  if (got.value == 0) return false;
  // Every call starts in the plain pair loop. Where it stops short, what
  // stopped it is dealt with, and a pair loop goes on.
  const auto pair_loop_for = chosen_build->pair_loop_for;
  case_run run = pair_loop_for[plain]({cursor, got.value, 0});
  unsigned kind = plain;
  int32_t exact_pairs = 1;
  const unsigned char *resumed_at = nullptr;  // after the last exact run
  while (run.done < run.count) {
    if (output.pos > output.block_limit) {
      flush_output();
    } else if (const unsigned seen = layout_of_pair(run.cursor) | kind;
               seen != kind) {
      // A layout that the loop did not expect: the loop that copies that
      // layout too takes over.
      kind = seen;
    } else {
      // Values that cannot be copied. A refill on the way only makes more
      // room.
      run = write_pairs_exactly(run, exact_pairs);
      resumed_at = run.cursor;
    }
    run = pair_loop_for[kind](run);
    exact_pairs = run.cursor != resumed_at
                      ? 1
                      : std::min(2 * exact_pairs, longest_exact_run);
  }
  input.pos = run.cursor;
  write_sum(run.count > 0 ? static_cast<uint64_t>(run.count) : 0);
  return true;
}

// ---------------------------------------------------------------------------
// The command line.

constexpr auto write_help = [](auto &text) {
  text.add(
          "Usage: program [--no-confine] [--help | --version]\n"
          "Reads test cases from standard input, each a pair count N followed "
          "by\n"
          "N pairs of an input value and an output value, all 32-bit decimal\n"
          "integers separated by whitespace; a pair count of 0 ends the "
          "input.\n"
          "Writes to standard output, for each test case, a stack-machine "
          "listing\n"
          "of ")
      .add(lines_per_pair)
      .add("*N+")
      .add(lines_per_case)
      .add(
          " lines and an empty line; run with x alone on its stack, the\n"
          "listing leaves the sum of the output values whose input value is\n"
          "congruent to x modulo ")
      .add(uint64_t{modulus})
      .add(
          ".\n"
          "\n"
          "  --no-confine  run without the seccomp filter that otherwise\n"
          "                confines the program once it starts reading\n"
          "  --help        print this help and exit\n"
          "  --version     print the version and exit\n"
          "\n"
          "Exit status: 0 when the terminating 0 was read and all output "
          "written;\n"
          "1 on bad or unfinished input or a read or write error; 2 on a bad\n"
          "argument.\n"
          "\n"
          "The manual page, program(1), has the details: man program\n"
          "(from the source tree: man -l program.1)\n");
};
constexpr auto help_text = text_of<length_of(write_help)>(write_help);
constexpr std::string_view help = help_text.view();

constexpr std::string_view version =
    "program " PROGRAM_VERSION
    "\n"
    "Copyright (C) 2026 The program authors.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// After a bad command line has been told: where to look, and status 2.
constexpr std::string_view try_help =
    "Try 'program --help' for more information.";

[[noreturn]] void print_and_exit(std::string_view text) {
  put(text);
  flush_output();
  std::_Exit(0);
}

// What the command line asks of a normal run.
struct run_choices {
  bool confined = true;
};

// Handles the command line as GNU tools do, with getopt_long: long options
// by any unique abbreviation, in order, "--" ends them, and getopt_long's
// own words for a bad one. There are no operands. Returns only for a
// normal run.
run_choices parse_arguments(int argc, char **argv) {
  run_choices choices;
  if (argc < 1) return choices;
  static const option options[] = {{"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'v'},
                                   {"no-confine", no_argument, nullptr, 'n'},
                                   {nullptr, 0, nullptr, 0}};
  // getopt_long starts its messages with argv[0]; this program's all start
  // with its name, however it was started.
  static char program_name[] = "program";
  argv[0] = program_name;
  for (int chosen;
       (chosen = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    if (chosen == 'h') print_and_exit(help);
    if (chosen == 'v') print_and_exit(version);
    if (chosen == 'n') {
      choices.confined = false;
      continue;
    }
    // getopt_long has told what is wrong, in a line of its own.
    write_all(STDERR_FILENO, try_help.data(), try_help.size());
    write_all(STDERR_FILENO, "\n", 1);
    std::_Exit(2);
  }
  if (optind < argc) {
    escaped_text<100> operand;
    die_with(2, "",
             {"unexpected argument '", escape<100>(argv[optind], operand),
              "' (the input is read from standard input)\n", try_help});
  }
  return choices;
}

// ---------------------------------------------------------------------------
// Confinement, as OpenBSD's pledge("stdio"). Once the command line is
// handled, the program asks the system only to read, write and wait for
// its standard streams, to look at and seek its input, to size its output
// pipe, to map the larger output buffer and to exit; beside those it may
// make the calls that pledge("stdio") allows and that reach nothing new:
// free memory, get random bytes, learn its own ids and the time, change
// its signal mask and signal itself. Those are what the C library (malloc,
// abort), the loader (LD_DEBUG) and the libraries that tools preload
// (fakeroot, faketime) call on the way. A seccomp filter lets those calls
// through and ends the process with SIGSYS at any other, so that a fault
// in the code that reads the input can open no file or socket, run no
// program, make no memory executable and signal no other process. Only
// x86-64 Linux has it, where the tests prove it; elsewhere confine does
// nothing.

#if defined(PROGRAM_HAS_CONFINEMENT)

// What a call's arguments must hold, where the filter checks them: the
// low half of one argument (all of an int, as the kernel reads it) is one
// of one or two values, has none of some bits, or is the process's own
// id, which confine fills in.
struct argument_check {
  enum kind_t : uint8_t { one_of, none_of_bits, own_process } kind = one_of;
  uint8_t argument = 0;
  uint8_t values = 0;      // one_of: how many of value
  uint32_t value[2] = {};  // one_of: the values; none_of_bits: the bits
};
constexpr argument_check argument_is(uint8_t argument, uint32_t value) {
  return {argument_check::one_of, argument, 1, {value, 0}};
}
constexpr argument_check argument_is(uint8_t argument, uint32_t value,
                                     uint32_t or_value) {
  return {argument_check::one_of, argument, 2, {value, or_value}};
}
constexpr argument_check argument_has_none_of(uint8_t argument, uint32_t bits) {
  return {argument_check::none_of_bits, argument, 0, {bits, 0}};
}
constexpr argument_check argument_is_own_process(uint8_t argument) {
  return {argument_check::own_process, argument, 1, {0, 0}};
}

struct confined_call {
  unsigned number;
  uint8_t checks = 0;
  argument_check check[2] = {};
};
constexpr confined_call when(unsigned number, argument_check check) {
  return {number, 1, {check, {}}};
}
constexpr confined_call when(unsigned number, argument_check check,
                             argument_check and_check) {
  return {number, 2, {check, and_check}};
}

// Each call in every form that a C library may make it in (poll as
// ppoll), so that another C library does not turn a normal run into a
// kill; restart_syscall and rt_sigreturn are what the kernel needs to
// resume a call that a signal interrupted (a poll stopped by SIGSTOP).
// The stat of the input is a direct fstat (input_is_regular_file), so no
// call that looks up a path is allowed.
constexpr confined_call confined_calls[] = {
    // What a run makes.
    {SYS_read},
    {SYS_readv},
    {SYS_write},
    {SYS_writev},
    {SYS_poll},
    {SYS_ppoll},
    // The descriptor is the first argument, the protection the third.
    when(SYS_fstat, argument_is(0, STDIN_FILENO, STDOUT_FILENO)),
    when(SYS_lseek, argument_is(0, STDIN_FILENO)),
    when(SYS_fcntl, argument_is(0, STDOUT_FILENO),
         argument_is(1, F_GETPIPE_SZ, F_SETPIPE_SZ)),
    when(SYS_mmap, argument_has_none_of(2, PROT_EXEC)),
    {SYS_madvise},
    {SYS_exit},
    {SYS_exit_group},
    {SYS_restart_syscall},
    {SYS_rt_sigreturn},
    // What pledge("stdio") allows beside them: malloc's (brk, munmap, and
    // getrandom at its first allocation), the ids and the time, and what
    // abort needs to end the process with SIGABRT, a signal to the
    // process (the first argument) itself.
    {SYS_brk},
    {SYS_munmap},
    {SYS_getrandom},
    {SYS_getpid},
    {SYS_gettid},
    {SYS_clock_gettime},
    {SYS_gettimeofday},
    {SYS_time},
    {SYS_rt_sigprocmask},
    when(SYS_tgkill, argument_is_own_process(0)),
};

// The filter, a classic BPF program over struct seccomp_data: the
// architecture, the call numbers outside the table's, then a search tree
// over the table's numbers, whose leaves compare a few numbers each. As it
// installs a filter, the kernel runs it over every call number, to learn
// which calls it always allows: with a chain of comparisons the install
// took 0.11 ms here, with the tree 0.08 ms. Every jump goes forward: past
// one call's block in a leaf, or past a subtree to the one beside it.
struct confinement_filter {
  sock_filter code[128];
  unsigned short length = 0;
  // The instructions that compare with the process's id.
  unsigned short own_process_at[2] = {};
  unsigned short own_process_uses = 0;
};

constexpr uint16_t bpf_load = BPF_LD | BPF_W | BPF_ABS,
                   bpf_return = BPF_RET | BPF_K,
                   bpf_equal = BPF_JMP | BPF_JEQ | BPF_K,
                   bpf_at_least = BPF_JMP | BPF_JGE | BPF_K,
                   bpf_any_bit = BPF_JMP | BPF_JSET | BPF_K;
constexpr uint32_t bpf_kill = SECCOMP_RET_KILL_PROCESS,
                   bpf_allow = SECCOMP_RET_ALLOW;
// Of leaves of 1 to 17 numbers, 3 or 4 made the shortest install.
constexpr std::ptrdiff_t calls_per_leaf = 4;
// The number that strace gives a call it skips, to inject a fault in its
// place: the kernel answers it with ENOSYS and does nothing.
constexpr uint32_t skipped_call = UINT32_MAX;

// The low half of an argument, which holds all of an int.
constexpr uint32_t low_half_of_argument(unsigned arg) {
  static_assert(std::endian::native == std::endian::little);
  return static_cast<uint32_t>(offsetof(seccomp_data, args) +
                               sizeof(uint64_t) * arg);
}

// The instructions of a check (its load, its tests and the kill), of the
// block that allows one call, and of a subtree.
constexpr unsigned check_length(const argument_check &check) {
  return 2 + (check.kind == argument_check::none_of_bits ? 1u : check.values);
}

constexpr unsigned block_length(const confined_call &call) {
  unsigned length = 2;  // the comparison of the number, the allow
  for (unsigned i = 0; i < call.checks; ++i)
    length += check_length(call.check[i]);
  return length;
}

constexpr unsigned tree_length(const confined_call *begin,
                               const confined_call *end) {
  if (end - begin <= calls_per_leaf) {
    unsigned length = 1;  // the kill after the leaf's blocks
    for (const confined_call *call = begin; call != end; ++call)
      length += block_length(*call);
    return length;
  }
  const confined_call *const middle = begin + (end - begin) / 2;
  return 1 + tree_length(begin, middle) + tree_length(middle, end);
}

struct filter_builder {
  confinement_filter filter{};

  constexpr void add(uint16_t code, uint32_t k, unsigned yes = 0,
                     unsigned no = 0) {
    if (yes > 255 || no > 255) throw "a jump too far for classic BPF";
    if (filter.length == std::size(filter.code)) throw "a filter too long";
    filter.code[filter.length++] = {code, static_cast<uint8_t>(yes),
                                    static_cast<uint8_t>(no), k};
  }

  // With the argument loaded: on past the kill, or into it.
  constexpr void add_check(const argument_check &check) {
    if (check.kind == argument_check::none_of_bits) {
      add(bpf_any_bit, check.value[0], 0, 1);
    } else if (check.kind == argument_check::own_process) {
      if (filter.own_process_uses == std::size(filter.own_process_at))
        throw "too many checks of the process's id";
      filter.own_process_at[filter.own_process_uses++] = filter.length;
      add(bpf_equal, 0, 1, 0);
    } else {
      for (unsigned i = 0; i < check.values; ++i)
        add(bpf_equal, check.value[i], check.values - i, 0);
    }
    add(bpf_return, bpf_kill);
  }

  // With the call number loaded; a block that checks arguments loads
  // them, but then ends in a return either way.
  constexpr void add_block(const confined_call &call) {
    add(bpf_equal, call.number, 0, block_length(call) - 1);
    for (unsigned i = 0; i < call.checks; ++i) {
      add(bpf_load, low_half_of_argument(call.check[i].argument));
      add_check(call.check[i]);
    }
    add(bpf_return, bpf_allow);
  }

  constexpr void add_tree(const confined_call *begin,
                          const confined_call *end) {
    if (end - begin <= calls_per_leaf) {
      for (const confined_call *call = begin; call != end; ++call)
        add_block(*call);
      add(bpf_return, bpf_kill);
      return;
    }
    const confined_call *const middle = begin + (end - begin) / 2;
    add(bpf_at_least, middle->number, tree_length(begin, middle), 0);
    add_tree(begin, middle);
    add_tree(middle, end);
  }
};

constexpr confinement_filter make_confinement_filter() {
  confined_call calls[std::size(confined_calls)] = {};
  std::copy(std::begin(confined_calls), std::end(confined_calls), calls);
  std::sort(std::begin(calls), std::end(calls),
            [](const confined_call &a, const confined_call &b) {
              return a.number < b.number;
            });
  filter_builder b;
  // A call made through another ABI (i386, x32) has numbers of its own.
  b.add(bpf_load, offsetof(seccomp_data, arch));
  b.add(bpf_equal, AUDIT_ARCH_X86_64, 1, 0);
  b.add(bpf_return, bpf_kill);
  b.add(bpf_load, offsetof(seccomp_data, nr));
  b.add(bpf_equal, skipped_call, 0, 1);
  b.add(bpf_return, bpf_allow);
  b.add(bpf_at_least, __X32_SYSCALL_BIT, 0, 1);
  b.add(bpf_return, bpf_kill);
  b.add_tree(std::begin(calls), std::end(calls));
  return b.filter;
}

constexpr confinement_filter confinement = make_confinement_filter();

// The filter for the process pid.
confinement_filter confinement_for(uint32_t pid) {
  confinement_filter filter = confinement;
  for (unsigned i = 0; i < filter.own_process_uses; ++i)
    filter.code[filter.own_process_at[i]].k = pid;
  return filter;
}

// Where the kernel has no seccomp filters, or an emulator refuses them (as
// qemu-user does), the run goes on unconfined, and says nothing.
[[maybe_unused]] void confine() {
  confinement_filter filter = confinement_for(static_cast<uint32_t>(getpid()));
  const sock_fprog program{filter.length, filter.code};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
    prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// The one stat of a run, of its input, as the filter allows it: a C
// library may make fstat a newfstatat or a statx, which look up paths.
bool input_is_regular_file() {
  struct stat st {};
  return syscall(SYS_fstat, STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

#else

[[maybe_unused]] void confine() {}

bool input_is_regular_file() {
  struct stat st {};
  return fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode);
}

#endif

}  // namespace

int main(int argc, char **argv) {
  const run_choices choices = parse_arguments(argc, argv);
  // The program's own build confines it; the unit tests and the fuzzing
  // harness, which run it inside their own process, do not.
#if defined(PROGRAM_CONFINE)
  if (choices.confined) confine();
#else
  (void)choices;
#endif
  chosen_build = &choose_build();
  // A larger pipe lets the reader take whole buffers with fewer switches
  // between the two processes.
  grow_pipe(out_size);
  while (solve()) {
  }
  give_back_input();
  flush_output();
  return 0;
}
