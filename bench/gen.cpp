// Writes a deterministic benchmark input to standard output.
//   gen wide PAIRS     one test case of PAIRS pairs, values over the whole
//                      32-bit range
//   gen small CASES    CASES test cases of 5 pairs, input values 0..300,
//                      output values -1000..1000
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

void put(int64_t v, char after) {
  char text[24];
  out.append(text, std::to_chars(text, text + sizeof text, v).ptr);
  out += after;
  if (out.size() > (1 << 20)) {
    fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 || (std::strcmp(argv[1], "wide") != 0 &&
                    std::strcmp(argv[1], "small") != 0)) {
    std::fputs("usage: gen wide PAIRS | gen small CASES\n", stderr);
    return 2;
  }
  const int64_t count = std::strtoll(argv[2], nullptr, 10);
  if (std::strcmp(argv[1], "wide") == 0) {
    put(count, '\n');
    for (int64_t i = 0; i < count; ++i) {
      put(in_range(INT32_MIN, INT32_MAX), ' ');
      put(in_range(INT32_MIN, INT32_MAX), '\n');
    }
  } else {
    for (int64_t c = 0; c < count; ++c) {
      put(5, '\n');
      for (int i = 0; i < 5; ++i) {
        put(in_range(0, 300), ' ');
        put(in_range(-1000, 1000), '\n');
      }
    }
  }
  put(0, '\n');
  fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
