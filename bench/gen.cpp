// Writes a deterministic benchmark input to standard output.
//   gen wide PAIRS     one test case of PAIRS pairs, values over the whole
//                      32-bit range
//   gen small CASES    CASES test cases of 5 pairs, input values 0..300,
//                      output values -1000..1000
//   gen FORMAT PAIRS   PAIRS wide pairs in a format that other tools write:
//                      crlf (Windows line ends), columns (right-aligned,
//                      "%11d %11d"), plus (a + on positive values),
//                      plusout (a + on positive output values alone, as
//                      where only the second column is written signed),
//                      zeros10 and zeros12 (zero-padded to 10 or 12
//                      digits), spaces (runs of blanks, tabs and blank
//                      lines), single (one pair per test case), columns16
//                      and columns24 (right-aligned, "%16d %16d" and
//                      "%24d %24d", wider than a pair loop's window from
//                      where a pair stands, and the second even from its
//                      first token) and edge (values from 2147483600 on,
//                      which a pair loop leaves to the exact reader),
//                      mixed (each pair in one of the ten formats but
//                      single, at random) and odd (wide pairs after one
//                      " +01 2147483647", which sets every bit of the pair
//                      loops' layout)
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t state = 0x9e3779b97f4a7c15u;

uint64_t next() {  // splitmix64
  uint64_t z = (state += 0x9e3779b97f4a7c15u);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
  return z ^ (z >> 31);
}

int64_t in_range(int64_t lo, int64_t hi) {
  return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
}

std::string out;

void flush_if_full() {
  if (out.size() > (1 << 20)) {
    fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
}

// v in decimal, with a + when positive and plus is set, and its digits
// zero-padded to width.
void put(int64_t v, const char *after, bool plus = false, int width = 0) {
  char text[24];
  const char *end = std::to_chars(text, text + sizeof text, v < 0 ? -v : v).ptr;
  if (v < 0) out += '-';
  if (plus && v > 0) out += '+';
  for (int pad = width - static_cast<int>(end - text); pad > 0; --pad)
    out += '0';
  out.append(text, static_cast<std::size_t>(end - text));
  out += after;
  flush_if_full();
}

// v right-aligned in a column of width bytes.
void put_column(int64_t v, int width, const char *after) {
  char text[24];
  const char *end = std::to_chars(text, text + sizeof text, v).ptr;
  out.append(static_cast<std::size_t>(width - (end - text)), ' ');
  out.append(text, static_cast<std::size_t>(end - text));
  out += after;
  flush_if_full();
}

int64_t wide() { return in_range(INT32_MIN, INT32_MAX); }

// The formats of other tools, each pair as one of them writes it.
const std::string formats[] = {"crlf",      "columns",   "plus",   "plusout",
                               "zeros10",   "zeros12",   "spaces", "single",
                               "columns16", "columns24", "edge"};

void put_pair(const std::string &name) {
  static const char *const gaps[] = {" ", "\t", "  ", "\n\n", " \t "};
  if (name == "crlf") {
    put(wide(), " ");
    put(wide(), "\r\n");
  } else if (name.starts_with("columns")) {
    const int width = name == "columns" ? 11 : name == "columns16" ? 16 : 24;
    put_column(wide(), width, " ");
    put_column(wide(), width, "\n");
  } else if (name == "edge") {
    put(in_range(2147483600, INT32_MAX), " ");
    put(in_range(2147483600, INT32_MAX), "\n");
  } else if (name == "plus" || name == "plusout") {
    put(wide(), " ", name == "plus");
    put(wide(), "\n", true);
  } else if (name == "zeros10" || name == "zeros12") {
    const int width = name == "zeros10" ? 10 : 12;
    put(wide(), " ", false, width);
    put(wide(), "\n", false, width);
  } else if (name == "spaces") {
    put(wide(), gaps[next() % 5]);
    put(wide(), gaps[next() % 5]);
  } else {  // single
    put(1, " ");
    put(wide(), " ");
    put(wide(), "\n");
  }
}

void put_format(const std::string &name, int64_t pairs) {
  if (name == "mixed") {
    // Every format but single's, which is one pair a test case.
    std::vector<std::string> mixed;
    for (const std::string &each : formats)
      if (each != "single") mixed.push_back(each);
    put(pairs, "\n");
    for (int64_t i = 0; i < pairs; ++i) put_pair(mixed[next() % mixed.size()]);
    return;
  }
  if (name == "odd") {
    // One pair that sets every bit of the layout, then wide pairs.
    put(pairs, "\n");
    out += " +01 2147483647\n";
    for (int64_t i = 1; i < pairs; ++i) {
      put(wide(), " ");
      put(wide(), "\n");
    }
    return;
  }
  if (name != "single") put(pairs, "\n");
  for (int64_t i = 0; i < pairs; ++i) put_pair(name);
}

}  // namespace

int main(int argc, char **argv) {
  const std::string kind = argc == 3 ? argv[1] : "";
  const bool is_format = kind == "mixed" || kind == "odd" ||
                         std::find(std::begin(formats), std::end(formats),
                                   kind) != std::end(formats);
  if (kind != "wide" && kind != "small" && !is_format) {
    std::fputs("usage: gen wide PAIRS | gen small CASES | gen FORMAT PAIRS\n",
               stderr);
    return 2;
  }
  const int64_t count = std::strtoll(argv[2], nullptr, 10);
  if (kind == "wide") {
    put(count, "\n");
    for (int64_t i = 0; i < count; ++i) {
      put(wide(), " ");
      put(wide(), "\n");
    }
  } else if (kind == "small") {
    for (int64_t c = 0; c < count; ++c) {
      put(5, "\n");
      for (int i = 0; i < 5; ++i) {
        put(in_range(0, 300), " ");
        put(in_range(-1000, 1000), "\n");
      }
    }
  } else {
    put_format(kind, count);
  }
  put(0, "\n");
  fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
