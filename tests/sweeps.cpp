#include "sweeps.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <iterator>

#include "grammar.h"
#include "input.h"
#include "listing.h"
#include "numbers.h"
#include "output.h"
#include "pair_loops/implementations.h"
#include "pair_loops/kernel.h"
#include "solve.h"

namespace {

// What the next read of standard input gives, while reads are fed: the
// sweeps link with --wrap=read, so that the exact reader's refill, which
// calls read(2), takes a token's rest from here at no cost of a call to
// the kernel, and then the end of the input.
const unsigned char *next_read = nullptr;
std::size_t next_read_size = 0;
bool reads_fed = false;

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): the names that ld --wrap makes
extern "C" ssize_t __real_read(int fd, void *buffer, std::size_t size);
extern "C" ssize_t __wrap_read(int fd, void *buffer, std::size_t size) {
  if (!reads_fed || fd != STDIN_FILENO) return __real_read(fd, buffer, size);
  const std::size_t given = std::min(size, next_read_size);
  std::memcpy(buffer, next_read, given);
  next_read += given;
  next_read_size -= given;
  return static_cast<ssize_t>(given);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace sweeps {
namespace {

using program::in_buf;
using program::input;
using program::is_whitespace;
using program::pair_loop_implementation;
using program::reading;
using program::token;

// Feeds reads for as long as it lives, and starts from an empty output, so
// that a refill, which writes out what is pending, writes nothing.
class fed_reads {
 public:
  fed_reads() {
    reads_fed = true;
    program::output = {};
    program::use_implementation(program::pair_loop_implementations.front());
  }
  fed_reads(const fed_reads &) = delete;
  fed_reads &operator=(const fed_reads &) = delete;
  ~fed_reads() { reads_fed = false; }
};

// The input buffer as a read left it, holding its first size bytes; the
// next read gives rest.
void input_holds(std::size_t size, const unsigned char *rest = nullptr,
                 std::size_t rest_size = 0) {
  in_buf[size] = program::sentinel;
  input = {};
  input.end = in_buf + size;
  next_read = rest;
  next_read_size = rest_size;
}

constexpr std::size_t count_whitespace() {
  std::size_t count = 0;
  for (unsigned c = 0; c < 256; ++c)
    count += is_whitespace(static_cast<unsigned char>(c)) ? 1 : 0;
  return count;
}
constexpr std::size_t whitespace_count = count_whitespace();
// Every whitespace byte, from the grammar's table.
constexpr std::array<unsigned char, whitespace_count> whitespace_bytes = [] {
  std::array<unsigned char, whitespace_count> bytes{};
  std::size_t i = 0;
  for (unsigned c = 0; c < 256; ++c)
    if (is_whitespace(static_cast<unsigned char>(c)))
      bytes[i++] = static_cast<unsigned char>(c);
  return bytes;
}();

// The most whitespace bytes that check_token puts before a token.
constexpr std::size_t most_leading_whitespace = 4;

// The most digits that the quick reader takes: those of the widest value.
constexpr std::size_t most_digits = program::int_width - 1;

// Bits that vary the bytes around what is checked, from a unit.
constexpr uint64_t mixed(uint64_t x) {
  x += 0x9e3779b97f4a7c15;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
  x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
  return x ^ (x >> 31);
}

// Bytes as a C string literal shows them.
std::string shown(const unsigned char *p, std::size_t size) {
  std::string text = "\"";
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    if (c == '\\' || c == '"') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      text += static_cast<char>(c);
    } else {
      constexpr char hex[] = "0123456789abcdef";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 0xf];
    }
  }
  return text + "\"";
}
std::string shown(std::string_view text) {
  return shown(reinterpret_cast<const unsigned char *>(text.data()),
               text.size());
}

std::string shown(reading r) {
  switch (r.kind) {
    case token::number:
      return "the number " + std::to_string(r.value);
    case token::end:
      return "the end";
    case token::not_number:
      return "no number";
    case token::out_of_range:
      return "a number out of range";
  }
  return "?";
}

bool same(reading a, reading b) {
  return a.kind == b.kind && (a.kind != token::number || a.value == b.value);
}

// Where the pair loops stop for ten-digit values, unless the layout has
// range_ends: ten_digit_limit's eight digits, then two zeros.
int64_t copy_limit() {
  int64_t eight = 0;
  for (int byte = 7; byte >= 0; --byte)
    eight =
        eight * 10 +
        static_cast<int64_t>((program::ten_digit_limit >> (8 * byte)) & 0xff) -
        program::first_digit;
  return eight * 100;
}

// More input after the byte under test: a reader that went past that byte
// would take these digits in.
constexpr std::string_view more_input = "7777777777777777 ";

}  // namespace

const std::vector<const pair_loop_implementation *>
    &implementations_that_run() {
  // Asked once: a check of the processor (cpuid) costs much under a
  // hypervisor.
  static const std::vector<const pair_loop_implementation *> implementations =
      [] {
        std::vector<const pair_loop_implementation *> runs;
        for (const pair_loop_implementation &implementation :
             program::pair_loop_implementations)
          if (implementation.runs_here()) runs.push_back(&implementation);
        return runs;
      }();
  return implementations;
}

std::vector<int64_t> limits() {
  std::vector<int64_t> values = {0, INT32_MAX, int64_t{INT32_MAX} + 1};
  for (int64_t power = 10; power <= INT32_MAX; power *= 10)
    values.push_back(power);
  values.push_back(std::ssize(program::small_numbers.entry));
  for (auto multiple = static_cast<int64_t>(hundred_million);
       multiple <= INT32_MAX; multiple += hundred_million)
    values.push_back(multiple);
  values.push_back(copy_limit());
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) values.push_back(-values[i]);
  values.push_back(int64_t{INT32_MIN} - 1);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

uint64_t int32_unit(int64_t value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

// ---------------------------------------------------------------------------
// The digit helpers.

namespace {

// The digits of n < 10^8 as byte values 0..9, the most significant in the
// lowest byte, as the helpers take and give them.
uint64_t digit_bytes(uint64_t n, unsigned digits) {
  uint64_t word = 0;
  for (unsigned i = digits; i-- > 0; n /= 10) word |= (n % 10) << (8 * i);
  return word;
}

// The digit bytes of the number after the one that word holds.
uint64_t next_digit_bytes(uint64_t word, unsigned digits) {
  for (unsigned i = digits; i-- > 0;) {
    const unsigned shift = 8 * i;
    if (((word >> shift) & 0xff) != 9) return word + (uint64_t{1} << shift);
    word &= ~(uint64_t{0xff} << shift);
  }
  return word;
}

}  // namespace

void check_four_digit_value(uint64_t begin, uint64_t end, tally &t) {
  uint64_t word = digit_bytes(begin, 4);
  for (uint64_t n = begin; n < end; ++n) {
    const uint32_t got = program::four_digit_value(static_cast<uint32_t>(word));
    t.expect(got == n, [&] {
      return "four_digit_value of the digits of " + std::to_string(n) +
             " gave " + std::to_string(got);
    });
    word = next_digit_bytes(word, 4);
  }
}

void check_eight_digit_value(uint64_t begin, uint64_t end, tally &t) {
  uint64_t word = digit_bytes(begin, 8);
  for (uint64_t n = begin; n < end; ++n) {
    const uint32_t got = program::eight_digit_value(word);
    t.expect(got == n, [&] {
      return "eight_digit_value of the digits of " + std::to_string(n) +
             " gave " + std::to_string(got);
    });
    word = next_digit_bytes(word, 8);
  }
}

void check_eight_digits(uint64_t begin, uint64_t end, tally &t) {
  uint64_t word = digit_bytes(begin, 8);
  for (uint64_t n = begin; n < end; ++n) {
    const uint64_t got = program::eight_digits(static_cast<uint32_t>(n));
    t.expect(got == word, [&] {
      return "eight_digits of " + std::to_string(n) + " gave " +
             std::to_string(got) + ", not " + std::to_string(word);
    });
    word = next_digit_bytes(word, 8);
  }
}

void check_hundred_millions(uint64_t begin, uint64_t end, tally &t) {
  // Counted first in a loop that the compiler can run in vectors; each
  // magnitude is looked at again only where some are wrong.
  constexpr auto divisor = static_cast<uint32_t>(hundred_million);
  uint64_t wrong = 0;
  for (uint64_t m = begin; m < end; ++m) {
    const auto magnitude = static_cast<uint32_t>(m);
    wrong += static_cast<uint64_t>(program::hundred_millions(magnitude) !=
                                   magnitude / divisor);
  }
  if (wrong == 0) {
    t.checks += end - begin;
    return;
  }
  for (uint64_t m = begin; m < end; ++m) {
    const auto magnitude = static_cast<uint32_t>(m);
    const uint32_t got = program::hundred_millions(magnitude);
    t.expect(got == magnitude / divisor, [&] {
      return "hundred_millions of " + std::to_string(magnitude) + " gave " +
             std::to_string(got);
    });
  }
}

void check_digit_counts(uint64_t begin, uint64_t end, tally &t) {
  for (uint64_t unit = begin; unit < end; ++unit) {
    const auto tail = static_cast<unsigned char>(unit % 2 == 0 ? 0 : 0xff);
    const auto second = static_cast<unsigned char>(unit / 2 % 256);
    const auto first = static_cast<unsigned char>(unit / 512 % 256);
    const auto last_digit = static_cast<unsigned>(unit / 131072 % 10);
    const auto digits = static_cast<std::size_t>(unit / 1310720);
    unsigned char bytes[16];
    std::memset(bytes, tail, sizeof bytes);
    for (std::size_t i = 0; i < digits; ++i)
      bytes[i] = static_cast<unsigned char>(
          program::first_digit + (i + 1 == digits ? last_digit : i % 10));
    bytes[digits] = first;
    bytes[digits + 1] = second;
    int exact = 0;
    while (exact < 8 && program::is_digit(bytes[exact])) ++exact;
    // One fewer where a 9 stands before a byte of 0x80 or more: the byte at
    // the count is then a digit.
    const auto as_told = [&](int got, bool fewer_allowed) {
      return got == exact || (fewer_allowed && exact > 0 && got == exact - 1 &&
                              bytes[exact - 1] == program::first_digit + 9 &&
                              bytes[exact] >= 0x80);
    };
    const int highest = program::digits_from_highest(bytes);
    const int native = program::digits_at(bytes);
    t.expect(as_told(highest, true) &&
                 as_told(native, std::endian::native == std::endian::big),
             [&] {
               return "digits_from_highest and digits_at of " +
                      shown(bytes, 8) + " gave " + std::to_string(highest) +
                      " and " + std::to_string(native) + ", not " +
                      std::to_string(exact);
             });
  }
}

// ---------------------------------------------------------------------------
// The writer.

void check_format_int(uint64_t begin, uint64_t end, tally &t) {
  for (uint64_t unit = begin; unit < end; ++unit) {
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(unit));
    char want[program::int_width];
    const std::size_t want_size = static_cast<std::size_t>(
        std::to_chars(want, want + sizeof want, value).ptr - want);
    char got[program::int_width + 8];
    const auto got_size =
        static_cast<std::size_t>(program::format_int(got, value) - got);
    t.expect(got_size == want_size && std::memcmp(got, want, want_size) == 0,
             [&] {
               return "format_int of " + std::to_string(value) + " wrote " +
                      shown(std::string_view(got, got_size));
             });
  }
}

// ---------------------------------------------------------------------------
// The readers.

namespace {

// What copy_int_quickly does at in_buf, against what it should: take the
// token up to stop and write want_value as std::to_chars does, or, where
// it should not take it, take and write nothing. Empty where it did so.
std::string copy_differs(bool to_take, int32_t want_value,
                         const unsigned char *stop) {
  char got[program::copied_int_width];
  char *out = got;
  const unsigned char *cursor = in_buf;
  const bool taken = program::copy_int_quickly(cursor, out);
  const auto size = static_cast<std::size_t>(out - got);
  char want[program::int_width];
  const auto want_size = static_cast<std::size_t>(
      std::to_chars(want, want + sizeof want, want_value).ptr - want);
  if (taken == to_take && (taken ? cursor == stop && size == want_size &&
                                       std::memcmp(got, want, size) == 0
                                 : cursor == in_buf && size == 0))
    return "";
  return taken ? " took it, moved " + std::to_string(cursor - in_buf) +
                     " and wrote " + shown(std::string_view(got, size))
               : std::string(" took nothing");
}

// check_token, with reads fed.
void check_token_fed(std::string_view text, reading want, uint64_t mix,
                     tally &t) {
  if (text.size() > longest_token) {
    t.expect(false, [&] { return shown(text) + " is too long to check"; });
    return;
  }
  const std::size_t lead = mix % (most_leading_whitespace + 1);
  const std::size_t sign = !text.empty() && (text[0] == program::minus_sign ||
                                             text[0] == program::plus_sign)
                               ? 1
                               : 0;
  const bool quick =
      want.kind == token::number && text.size() - sign <= most_digits;
  unsigned char *const start = in_buf + lead;
  unsigned char *const after = start + text.size();
  const auto place = [&] {
    for (std::size_t i = 0; i < lead; ++i)
      in_buf[i] = whitespace_bytes[(mix / 8 + i) % whitespace_count];
    std::memcpy(start, text.data(), text.size());
    std::memcpy(after + 1, more_input.data(), more_input.size());
  };
  const auto token_and = [&](unsigned char byte) {
    return " of " + shown(text) + " after " + std::to_string(lead) +
           " whitespace bytes, then " + shown(&byte, 1);
  };

  // The quick reader and one_digit_count, with each whitespace byte and the
  // sentinel after the token.
  place();
  for (std::size_t b = 0; b <= whitespace_count; ++b) {
    const unsigned char byte =
        b < whitespace_count ? whitespace_bytes[b] : program::sentinel;
    *after = byte;
    const unsigned char *cursor = in_buf;
    int32_t value = 0;
    const bool taken = program::read_int_quickly(cursor, value);
    const bool to_take = quick && is_whitespace(byte);
    t.expect(
        taken == to_take && (taken ? value == want.value && cursor == after + 1
                                   : cursor == in_buf),
        [&] {
          return "read_int_quickly" + token_and(byte) +
                 (taken ? " took " + std::to_string(value) + " and moved " +
                              std::to_string(cursor - in_buf)
                        : std::string(" took nothing"));
        });
    const std::string copied =
        copy_differs(want.kind == token::number && is_whitespace(byte),
                     want.value, after + 1);
    t.expect(copied.empty(),
             [&] { return "copy_int_quickly" + token_and(byte) + copied; });
    const unsigned count = program::one_digit_count(start);
    const unsigned want_count =
        text.size() == 1 && program::is_digit(text[0]) && is_whitespace(byte)
            ? static_cast<unsigned>(text[0] - program::first_digit)
            : program::not_one_digit;
    t.expect(count == want_count, [&] {
      return "one_digit_count" + token_and(byte) + " gave " +
             std::to_string(count);
    });
  }

  // The exact reader, which must stop at stop, in the buffer that it ends
  // in (at the end of the input, the empty one), and read to the end of
  // the input only where it ends there; the token starts at offset lead
  // of the input.
  const auto expect_slowly = [&](const auto &how, reading wanted,
                                 const unsigned char *stop) {
    const bool at_end = stop == in_buf;
    const reading got = program::read_int_slowly();
    t.expect(same(got, wanted) && input.pos == stop && input.eof == at_end &&
                 program::last_token.offset == lead,
             [&] {
               return "read_int_slowly" + how() + " gave " + shown(got) +
                      " (not " + shown(wanted) + "), stopped at " +
                      std::to_string(input.pos - in_buf) + " (not " +
                      std::to_string(stop - in_buf) + "), token at " +
                      std::to_string(program::last_token.offset);
             });
  };
  const std::size_t with_more = lead + text.size() + 1 + more_input.size();
  for (const unsigned char byte : whitespace_bytes) {
    *after = byte;
    input_holds(with_more);
    expect_slowly([&] { return token_and(byte); }, want, after + 1);
  }
  if (text.size() < program::shown_max) {
    *after = program::sentinel;
    *(after + 1) = program::blank;
    input_holds(with_more);
    expect_slowly([&] { return token_and(program::sentinel); },
                  {token::not_number, 0}, after + 2);
  }
  input_holds(lead + text.size());
  expect_slowly(
      [&] {
        return " of " + shown(text) + " after " + std::to_string(lead) +
               " whitespace bytes, then the end of the input";
      },
      want, in_buf);
  // Cut by a read after cut bytes of the token: after all of it, the read
  // gives the whitespace that ends it; after none, the whitespace before
  // it ends the buffer.
  const std::size_t cut = (mix >> 16) % (text.size() + 1);
  const unsigned char byte = whitespace_bytes[(mix >> 24) % whitespace_count];
  place();
  *after = byte;
  unsigned char rest[longest_token + 1 + more_input.size()];
  const std::size_t rest_size = text.size() - cut + 1 + more_input.size();
  std::memcpy(rest, start + cut, rest_size);
  input_holds(lead + cut, rest, rest_size);
  expect_slowly(
      [&] {
        return token_and(byte) + ", cut by a read after " +
               std::to_string(cut) + " bytes of it";
      },
      want, in_buf + text.size() - cut + 1);
}

}  // namespace

void check_token(std::string_view text, reading want, uint64_t mix, tally &t) {
  const fed_reads fed;
  check_token_fed(text, want, mix, t);
}

void check_readers(uint64_t begin, uint64_t end, tally &t) {
  const fed_reads fed;
  for (uint64_t unit = begin; unit < end; ++unit) {
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(unit));
    char text[program::int_width];
    const char *const text_end =
        std::to_chars(text, text + sizeof text, value).ptr;
    check_token_fed(
        std::string_view(text, static_cast<std::size_t>(text_end - text)),
        {token::number, value}, mixed(unit), t);
  }
}

namespace {

constexpr uint64_t power_of_ten(unsigned digits) {
  uint64_t power = 1;
  while (digits-- > 0) power *= 10;
  return power;
}

}  // namespace

uint64_t digit_text_unit(uint64_t n, unsigned digits) {
  uint64_t before = 0;
  for (unsigned d = 1; d < digits; ++d) before += power_of_ten(d);
  return before + n;
}

uint64_t digit_text_units() {
  return digit_text_unit(power_of_ten(most_digits), most_digits);
}

void check_digit_texts(uint64_t begin, uint64_t end, tally &t) {
  const fed_reads fed;
  constexpr std::string_view signs[] = {"", "-", "+"};
  for (unsigned digits = 1; digits <= most_digits; ++digits) {
    const uint64_t first = digit_text_unit(0, digits);
    const uint64_t past = first + power_of_ten(digits);
    if (past <= begin || first >= end) continue;
    uint64_t n = std::max(begin, first) - first;
    const uint64_t stop = std::min(end, past) - first;
    // The digits of n, the most significant first, and counted up, with
    // room for a sign before them and for whole copies after them.
    constexpr std::size_t copied = 16;
    char text[1 + copied] = {};
    char *const digit = text + 1;
    for (unsigned i = digits, m = 0; i-- > 0; ++m)
      digit[i] =
          static_cast<char>(program::first_digit + n / power_of_ten(m) % 10);
    for (; n < stop; ++n) {
      const uint64_t mix = mixed(n + first);
      for (const std::string_view sign : signs) {
        const bool negative = sign == "-";
        const bool in_range =
            n <= uint64_t{INT32_MAX} + static_cast<uint64_t>(negative);
        const reading want =
            in_range ? reading{token::number,
                               static_cast<int32_t>(
                                   negative ? 0u - static_cast<uint32_t>(n)
                                            : static_cast<uint32_t>(n))}
                     : reading{token::out_of_range, 0};
        const std::size_t size = sign.size() + digits;
        const char *const token_text = digit - sign.size();
        if (!sign.empty()) text[0] = sign[0];
        const std::size_t lead = mix % 3;
        for (std::size_t i = 0; i < lead; ++i)
          in_buf[i] = whitespace_bytes[(mix / 4 + i) % whitespace_count];
        std::memcpy(in_buf + lead, token_text, copied);
        const unsigned char after =
            whitespace_bytes[(mix >> 8) % whitespace_count];
        in_buf[lead + size] = after;
        const unsigned char *cursor = in_buf;
        int32_t value = 0;
        const bool taken = program::read_int_quickly(cursor, value);
        const auto text_shown = [&] {
          return shown(std::string_view(token_text, size)) + " after " +
                 std::to_string(lead) + " whitespace bytes";
        };
        t.expect(
            taken == in_range && (taken ? value == want.value &&
                                              cursor == in_buf + lead + size + 1
                                        : cursor == in_buf),
            [&] {
              return "read_int_quickly of " + text_shown() + ", then " +
                     shown(&after, 1) +
                     (taken ? " took " + std::to_string(value)
                            : std::string(" took nothing"));
            });
        const std::string copied =
            copy_differs(in_range, want.value, in_buf + lead + size + 1);
        t.expect(copied.empty(), [&] {
          return "copy_int_quickly of " + text_shown() + ", then " +
                 shown(&after, 1) + copied;
        });
        // The end of the input already known, as after a read that gave
        // nothing: the exact reader's loop runs as at any end, without the
        // call of the read, which check_readers makes for every value.
        input_holds(lead + size);
        input.eof = true;
        const reading got = program::read_int_slowly();
        t.expect(same(got, want) && input.pos == input.end, [&] {
          return "read_int_slowly of " + text_shown() +
                 " at the end of the input gave " + shown(got);
        });
      }
      for (unsigned i = digits; i-- > 0;) {
        if (digit[i] != program::first_digit + program::digit_values - 1) {
          ++digit[i];
          break;
        }
        digit[i] = static_cast<char>(program::first_digit);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The pair loops.

namespace {

using program::leading_zeros;
using program::plus_signs;
using program::range_ends;
using program::whitespace_runs;
using program::wide_pairs;

// Every bit that the pairs below are written with, or checked for: runs of
// whitespace, plus signs and zeros where the layout has them, runs long
// enough for a pair to pass pair_window bytes where it has wide pairs, and
// the values near the range's ends that a loop leaves unless it has
// range_ends. A new bit is swept once it is here.
constexpr unsigned swept_bits =
    whitespace_runs | plus_signs | leading_zeros | range_ends | wide_pairs;
static_assert(swept_bits == program::every_layout_bit,
              "a layout bit that the pair sweep does not write");

// Every layout of the list, each with a loop of its own.
const std::vector<unsigned> pair_layout_list = [] {
  std::vector<unsigned> bits;
  for (const program::layout_row &row : program::layout_list)
    bits.push_back(row.bits);
  return bits;
}();

bool loop_leaves(unsigned layout, int32_t value) {
  static const int64_t limit = copy_limit();
  return (layout & range_ends) == 0 && (value >= limit || value <= -limit);
}

// The digits of a value's magnitude, as std::to_chars writes them, with
// room for whole copies.
struct digits_of {
  char text[16];
  std::size_t size;
  explicit digits_of(int32_t value) : text{} {
    const uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value)
                                         : static_cast<uint32_t>(value);
    size = static_cast<std::size_t>(
        std::to_chars(text, text + most_digits, magnitude).ptr - text);
  }
};

// Writes value at p as a pair of the layout may have it: a plus sign and
// a zero before its digits where the layout has them and mix says so.
unsigned char *write_value(unsigned char *p, int32_t value,
                           const digits_of &digits, unsigned layout,
                           uint64_t mix) {
  if (value < 0)
    *p++ = program::minus_sign;
  else if ((layout & plus_signs) != 0 && value > 0 && (mix & 1) != 0)
    *p++ = program::plus_sign;
  if ((layout & leading_zeros) != 0 && (mix & 2) != 0)
    *p++ = program::first_digit;
  std::memcpy(p, digits.text, sizeof digits.text);
  return p + digits.size;
}

// Whitespace as a pair of the layout may have it: one byte, of any kind,
// or with runs of whitespace up to most of them, or none where none is
// wanted; with wide pairs, up to widest of them.
unsigned char *write_whitespace(unsigned char *p, unsigned layout, uint64_t mix,
                                std::size_t fewest, std::size_t most,
                                std::size_t widest) {
  const std::size_t count = (layout & whitespace_runs) == 0 ? fewest
                            : (layout & wide_pairs) != 0
                                ? fewest + mix % (widest - fewest + 1)
                                : fewest + mix % (most - fewest + 1);
  for (std::size_t i = 0; i < count; ++i)
    *p++ = whitespace_bytes[(mix / 4 + i) % whitespace_count];
  return p;
}

// The runs of a layout with wide pairs, before the first value and
// between the two: the widest pair (two values of a sign, a zero and ten
// digits) ends at the wide window's last byte, and pairs of any width up to
// it stand at every place about both windows' edges.
constexpr std::size_t widest_value = 12, widest_before = 24;
constexpr std::size_t widest_between =
    program::wide_window - 1 - widest_before - 2 * widest_value;
static_assert(widest_before + widest_value + widest_between + widest_value >
              program::pair_window + program::pair_window / 2);

constexpr std::size_t pairs_per_case = 256;
// A case of more pairs than a short sum tail takes ends the pair loop: it
// reads no next count.
static_assert(pairs_per_case > program::short_sum_terms);

}  // namespace

std::span<const unsigned> pair_layouts() { return pair_layout_list; }

void check_pair_case(std::span<const int32_t> firsts,
                     std::span<const int32_t> seconds, uint64_t mix, tally &t) {
  const std::size_t pairs = std::min(firsts.size(), seconds.size());
  if (pairs == 0) return;
  if (pairs > pairs_per_case) {
    check_pair_case(firsts.first(pairs_per_case), seconds.first(pairs_per_case),
                    mix, t);
    check_pair_case(firsts.subspan(pairs_per_case),
                    seconds.subspan(pairs_per_case), mixed(mix), t);
    return;
  }
  const auto count = static_cast<int32_t>(pairs_per_case);
  // The blocks as the exact writer writes them.
  static char
      want[pairs_per_case * program::widest_block + program::block_room];
  std::size_t want_at[pairs_per_case + 1];
  program::output = {};
  program::output.pos = want;
  for (std::size_t i = 0; i < pairs; ++i) {
    want_at[i] = static_cast<std::size_t>(program::output.pos - want);
    program::write_block(firsts[i], seconds[i]);
  }
  want_at[pairs] = static_cast<std::size_t>(program::output.pos - want);
  // A case of pairs_per_case pairs, of which these are the first: the loop
  // stops after them at the sentinel.
  const auto last = static_cast<int32_t>(pairs);
  std::size_t start[pairs_per_case], end[pairs_per_case];
  std::vector<digits_of> first_digits, second_digits;
  for (std::size_t i = 0; i < pairs; ++i) {
    first_digits.emplace_back(firsts[i]);
    second_digits.emplace_back(seconds[i]);
  }
  for (const unsigned layout : pair_layout_list) {
    unsigned char *p = in_buf;
    for (std::size_t i = 0; i < pairs; ++i) {
      const uint64_t bits = mixed(mix + i * program::layouts + layout);
      start[i] = static_cast<std::size_t>(p - in_buf);
      p = write_whitespace(p, layout, bits >> 8, 0, 2, widest_before);
      p = write_value(p, firsts[i], first_digits[i], layout, bits);
      p = write_whitespace(p, layout, bits >> 16, 1, 3, widest_between);
      p = write_value(p, seconds[i], second_digits[i], layout, bits >> 2);
      p = write_whitespace(p, program::plain, bits >> 24, 1, 1, 1);
      end[i] = static_cast<std::size_t>(p - in_buf);
    }
    const auto size = static_cast<std::size_t>(p - in_buf);
    const auto pair_text = [&](std::size_t i) {
      return shown(in_buf + start[i], end[i] - start[i]);
    };
    for (const pair_loop_implementation *implementation :
         implementations_that_run()) {
      // Where the implementation leaves the layout to the exact path, the
      // sweeps of the exact reader and writer cover it.
      if (!program::has_loop(program::layout_list[program::row_of(layout)],
                             implementation->name))
        continue;
      input_holds(size);
      program::output = {};
      program::use_implementation(*implementation);
      const auto what = [&] {
        return std::string(implementation->name) + " layout " +
               std::to_string(layout);
      };
      bool left[pairs_per_case] = {};
      program::case_run run{in_buf, count, 0};
      for (;;) {
        run = implementation->loops->for_layout[layout](run);
        if (run.done >= last || run.count != count) break;
        const auto i = static_cast<std::size_t>(run.done);
        left[i] = true;
        t.expect(run.cursor == in_buf + start[i], [&] {
          return what() + " left pair " + pair_text(i) + " at byte " +
                 std::to_string(run.cursor - in_buf) + ", not at its start";
        });
        // As solve does: the exact path takes the pair.
        program::write_block(firsts[i], seconds[i]);
        run = {in_buf + end[i], count, run.done + 1};
      }
      t.expect(
          run.done == last && run.count == count && run.cursor == in_buf + size,
          [&] {
            return what() + " ended its run at pair " +
                   std::to_string(run.done) + " of " +
                   std::to_string(run.count) + ", byte " +
                   std::to_string(run.cursor - in_buf) + " of " +
                   std::to_string(size);
          });
      for (std::size_t i = 0; i < pairs; ++i) {
        const bool to_leave =
            loop_leaves(layout, firsts[i]) || loop_leaves(layout, seconds[i]);
        t.expect(left[i] == to_leave, [&] {
          return what() + (left[i] ? " left " : " copied ") + pair_text(i);
        });
      }
      const auto got =
          static_cast<std::size_t>(program::output.pos - program::out_buf);
      if (got == want_at[pairs] &&
          std::memcmp(program::out_buf, want, got) == 0) {
        t.checks += pairs;
        continue;
      }
      for (std::size_t i = 0; i < pairs; ++i) {
        const std::size_t at = want_at[i], size_of = want_at[i + 1] - at;
        t.expect(at + size_of <= got && std::memcmp(program::out_buf + at,
                                                    want + at, size_of) == 0,
                 [&] {
                   return what() + " wrote the block of " + pair_text(i) +
                          " as " +
                          shown(reinterpret_cast<const unsigned char *>(
                                    program::out_buf + at),
                                std::min(size_of, got - std::min(got, at)));
                 });
      }
    }
  }
  program::output = {};
}

namespace {

// Odd, so a bijection of the 32-bit patterns.
constexpr uint32_t second_of_first = 0x9e3779b1;
constexpr uint32_t first_of_second = [] {
  uint32_t inverse = second_of_first;  // right in its lowest 3 bits
  for (int i = 0; i < 5; ++i) inverse *= 2 - second_of_first * inverse;
  return inverse;
}();
static_assert(second_of_first * first_of_second == 1);

}  // namespace

void check_pairs(uint64_t begin, uint64_t end, tally &t) {
  int32_t firsts[pairs_per_case], seconds[pairs_per_case];
  for (uint64_t unit = begin; unit < end; unit += pairs_per_case) {
    const std::size_t pairs = static_cast<std::size_t>(
        std::min<uint64_t>(end - unit, pairs_per_case));
    for (std::size_t i = 0; i < pairs; ++i) {
      const auto pattern = static_cast<uint32_t>(unit + i);
      firsts[i] = static_cast<int32_t>(pattern);
      seconds[i] = static_cast<int32_t>(pattern * second_of_first);
    }
    check_pair_case(std::span(firsts, pairs), std::span(seconds, pairs), unit,
                    t);
  }
}

// ---------------------------------------------------------------------------
// The classifiers.

namespace {

// Backgrounds of each kind of byte, the commonest in input first (a digit,
// a blank, a letter, a high byte), then the zero that leading zeros look
// for, both signs, the sentinel, the bytes on each side of the digits, the
// lowest and highest bytes on each side of the top bit (where the word
// implementation keeps its carries), and each other whitespace byte.
constexpr unsigned char backgrounds_besides_whitespace[] = {
    program::first_digit + 5,
    program::blank,
    'a',
    0xc0,
    program::first_digit,
    program::minus_sign,
    program::plus_sign,
    program::sentinel,
    program::first_digit - 1,
    program::first_digit + program::digit_values,
    0x00,
    0x7f,
    0x80,
    0xff};
constexpr auto backgrounds = [] {
  std::array<unsigned char,
             std::size(backgrounds_besides_whitespace) + whitespace_count - 1>
      bytes{};
  std::size_t i = 0;
  for (const unsigned char c : backgrounds_besides_whitespace) bytes[i++] = c;
  for (const unsigned char c : whitespace_bytes)
    if (c != program::blank) bytes[i++] = c;
  return bytes;
}();
static_assert(commonest_backgrounds <= backgrounds.size());

// The layouts that compare with a set of their own: the classes of a
// layout depend on it only through what it compares with.
std::vector<unsigned> distinct_layouts() {
  std::vector<unsigned> distinct;
  for (unsigned layout = 0; layout < program::layouts; ++layout) {
    const program::comparisons uses = program::comparisons_of(layout);
    if (std::none_of(distinct.begin(), distinct.end(), [&](unsigned before) {
          const program::comparisons b = program::comparisons_of(before);
          return b.runs == uses.runs && b.plus == uses.plus &&
                 b.zero == uses.zero;
        }))
      distinct.push_back(layout);
  }
  return distinct;
}

// What each class holds for one byte, from the grammar.
struct byte_class {
  bool stop, space, sign, zero;
};
byte_class class_of(unsigned layout, unsigned char c) {
  return {!program::is_digit(c), is_whitespace(c),
          c == program::minus_sign ||
              ((layout & plus_signs) != 0 && c == program::plus_sign),
          c == program::first_digit};
}

// The classes of a window with byte c put in at lane.
program::byte_classes with_byte(program::byte_classes classes,
                                unsigned bits_per_byte, unsigned layout,
                                unsigned lane, unsigned char c) {
  const uint64_t bits = ((uint64_t{1} << bits_per_byte) - 1)
                        << (lane * bits_per_byte);
  const byte_class is = class_of(layout, c);
  const auto put = [&](uint64_t &mask, bool set) {
    mask = (mask & ~bits) | (set ? bits : 0);
  };
  put(classes.stops, is.stop);
  put(classes.spaces, is.space);
  put(classes.signs, is.sign);
  put(classes.zero, is.zero);
  return classes;
}

std::string hex(uint64_t word) {
  char text[17];
  const char *const end = std::to_chars(text, text + 16, word, 16).ptr;
  return "0x" + std::string(static_cast<const char *>(text), end);
}

}  // namespace

std::size_t classify_layouts() { return distinct_layouts().size(); }

std::size_t classify_backgrounds() { return backgrounds.size(); }

uint64_t classify_units_of_an_implementation() {
  return classify_layouts() * classify_backgrounds() * program::pair_window;
}

uint64_t classify_unit(const pair_loop_implementation &implementation,
                       std::size_t layout, std::size_t background) {
  const auto &implementations = implementations_that_run();
  const auto at = std::find(implementations.begin(), implementations.end(),
                            &implementation);
  return static_cast<uint64_t>(at - implementations.begin()) *
             classify_units_of_an_implementation() +
         (layout * backgrounds.size() + background) * program::pair_window;
}

uint64_t classify_units() {
  return implementations_that_run().size() *
         classify_units_of_an_implementation();
}

namespace {

void check_classes_of(uint64_t begin, uint64_t end, bool byte_pairs, tally &t) {
  const auto &implementations = implementations_that_run();
  const auto layouts = distinct_layouts();
  const uint64_t lanes = program::pair_window;
  const uint64_t units_of_an_implementation =
      classify_units_of_an_implementation();
  for (uint64_t unit = begin; unit < end; ++unit) {
    const pair_loop_implementation &implementation =
        *implementations[unit / units_of_an_implementation];
    const uint64_t in_implementation = unit % units_of_an_implementation;
    const unsigned layout =
        layouts[in_implementation / (backgrounds.size() * lanes)];
    const unsigned char background =
        backgrounds[in_implementation / lanes % backgrounds.size()];
    const auto lane = static_cast<unsigned>(in_implementation % lanes);
    const program::comparisons uses = program::comparisons_of(layout);
    const unsigned bits = classifiers_of(implementation).bits_per_byte;
    const auto classify = classifiers_of(implementation).classify[layout];
    // The window of background bytes, and its classes: past the window
    // every bit is a stop.
    unsigned char window[program::pair_window + program::in_padding];
    std::memset(window, background, sizeof window);
    program::byte_classes plain{
        lanes * bits < 64 ? ~uint64_t{0} << (lanes * bits) : 0, 0, 0, 0};
    for (unsigned at = 0; at < lanes; ++at)
      plain = with_byte(plain, bits, layout, at, background);
    const auto expect = [&](const program::byte_classes &want,
                            unsigned lanes_set) {
      const program::byte_classes got = classify(window);
      const bool ok = got.stops == want.stops &&
                      (!uses.runs || (got.spaces == want.spaces &&
                                      got.signs == want.signs)) &&
                      (!uses.zero || got.zero == want.zero);
      t.expect(ok, [&] {
        std::string bytes;
        for (unsigned i = 0; i < lanes_set; ++i)
          bytes.append(" ").append(std::to_string(window[lane + i]));
        return std::string(implementation.name) + " layout " +
               std::to_string(layout) + " on background " +
               std::to_string(background) + ", from lane " +
               std::to_string(lane) + " bytes" + bytes + ": stops " +
               hex(got.stops) + " (not " + hex(want.stops) + "), spaces " +
               hex(got.spaces) + " (" + hex(want.spaces) + "), signs " +
               hex(got.signs) + " (" + hex(want.signs) + "), zero " +
               hex(got.zero) + " (" + hex(want.zero) + ")";
      });
    };
    for (unsigned c = 0; c < 256; ++c) {
      const auto byte = static_cast<unsigned char>(c);
      window[lane] = byte;
      const program::byte_classes one =
          with_byte(plain, bits, layout, lane, byte);
      expect(one, 1);
      if (!byte_pairs || lane + 1 == lanes) continue;
      for (unsigned d = 0; d < 256; ++d) {
        const auto next = static_cast<unsigned char>(d);
        window[lane + 1] = next;
        expect(with_byte(one, bits, layout, lane + 1, next), 2);
      }
      window[lane + 1] = background;
    }
  }
}

}  // namespace

void check_classes(uint64_t begin, uint64_t end, tally &t) {
  check_classes_of(begin, end, true, t);
}

void check_class_bytes(uint64_t begin, uint64_t end, tally &t) {
  check_classes_of(begin, end, false, t);
}

// ---------------------------------------------------------------------------
// The parts of make sweep.

namespace {

std::string names_of_implementations() {
  std::string names;
  for (const pair_loop_implementation *implementation :
       implementations_that_run())
    names += (names.empty() ? "" : ", ") + std::string(implementation->name);
  return names;
}

std::string layout_names() {
  std::string names;
  for (const unsigned layout : pair_layout_list) {
    names += ' ';
    names += std::to_string(layout);
  }
  return names;
}

std::vector<uint64_t> int32_limit_units() {
  std::vector<uint64_t> units;
  for (const int64_t value : limits()) units.push_back(int32_unit(value));
  return units;
}

std::vector<uint64_t> pair_limit_units() {
  std::vector<uint64_t> units;
  for (const int64_t value : limits()) {
    const auto pattern = static_cast<uint32_t>(int32_unit(value));
    units.push_back(pattern);
    units.push_back(static_cast<uint32_t>(pattern * first_of_second));
  }
  return units;
}

std::vector<uint64_t> digit_text_limit_units() {
  std::vector<uint64_t> units;
  for (unsigned digits = 1; digits <= most_digits; ++digits)
    for (const uint64_t n :
         {uint64_t{0}, uint64_t{1}, power_of_ten(digits - 1) - 1,
          power_of_ten(digits - 1), power_of_ten(digits) - 1})
      units.push_back(digit_text_unit(n, digits));
  for (const int64_t value : limits())
    if (value >= 0 && static_cast<uint64_t>(value) < power_of_ten(most_digits))
      units.push_back(
          digit_text_unit(static_cast<uint64_t>(value), most_digits));
  return units;
}

}  // namespace

std::vector<part> parts() {
  const std::string implementations = " (" + names_of_implementations() + ")";
  return {
      {"classify",
       "every byte at every lane and every two bytes at every two "
       "neighbouring lanes of the window, on " +
           std::to_string(backgrounds.size()) +
           " backgrounds, in each layout that compares with a set of its "
           "own, in each implementation that runs here" +
           implementations,
       classify_units(), 1, check_classes, nullptr},
      {"four_digit_value", "every four digits", four_digit_units,
       four_digit_units, check_four_digit_value, nullptr},
      {"eight_digit_value", "every eight digits", eight_digit_units,
       uint64_t{1} << 20, check_eight_digit_value, nullptr},
      {"eight_digits", "every number below 10^8", eight_digit_units,
       uint64_t{1} << 20, check_eight_digits, nullptr},
      {"digit_counts",
       "every count of leading digits with each last digit, then every two "
       "bytes, then every byte 0 or 0xff",
       digit_count_units, uint64_t{1} << 20, check_digit_counts, nullptr},
      {"hundred_millions", "every 32-bit magnitude, against division",
       int32_units, uint64_t{1} << 22, check_hundred_millions, nullptr},
      {"format_int", "every int32, against std::to_chars", int32_units,
       uint64_t{1} << 16, check_format_int, int32_limit_units},
      {"readers",
       "every int32 through the quick reader, copy_int_quickly and "
       "one_digit_count (after 0 "
       "to " +
           std::to_string(most_leading_whitespace) +
           " whitespace bytes, then each whitespace byte and the sentinel) "
           "and through the exact reader (then each whitespace byte, the "
           "sentinel's byte, the end of the input, and cut by a read)",
       int32_units, uint64_t{1} << 14, check_readers, int32_limit_units},
      {"digit_texts",
       "every text of 1 to " + std::to_string(most_digits) +
           " digits, leading zeros too, bare, with a minus and with a plus, "
           "through the quick reader, copy_int_quickly and the exact reader",
       digit_text_units(), uint64_t{1} << 18, check_digit_texts,
       digit_text_limit_units},
      {"pairs",
       "every int32 as the first and as the second value of a pair, in "
       "layouts" +
           layout_names() +
           ", through the pair loops of each implementation that runs here" +
           implementations + ", against write_block",
       int32_units, uint64_t{1} << 12, check_pairs, pair_limit_units},
  };
}

}  // namespace sweeps
