#include "differential.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "reference.h"
#include "run.h"

namespace {

std::string shorten(const std::string &text) {
  return text.size() <= 300 ? text : text.substr(0, 300) + "...";
}

std::string compare(const run_result &got, const reference::result &want,
                    const std::string &how) {
  if (got.timed_out) return how + ": did not end in time";
  if (got.signal != 0)
    return how + ": killed by signal " + std::to_string(got.signal);
  if (got.status != want.status)
    return how + ": status " + std::to_string(got.status) + ", not " +
           std::to_string(want.status) + " (" + shorten(got.err) + ")";
  if (got.err != want.err)
    return how + ": message '" + shorten(got.err) + "', not '" +
           shorten(want.err) + "'";
  if (got.out != want.out) {
    std::size_t at = 0;
    while (at < got.out.size() && at < want.out.size() &&
           got.out[at] == want.out[at])
      ++at;
    return how + ": output differs at byte " + std::to_string(at) + " of " +
           std::to_string(want.out.size()) + ": '" +
           shorten(got.out.substr(at > 40 ? at - 40 : 0, 80)) + "'";
  }
  return "";
}

// A file holding text, open for reading at its start, already unlinked.
int file_with(const std::string &text) {
  char path[] = "/tmp/program-input-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return -1;
  unlink(path);
  if (write(fd, text.data(), text.size()) !=
          static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Where each run costs much, as under the sanitizers, DIFFERENTIAL_ONE_WAY
// makes each input run one way only, from a file or from a pipe as its
// seed chooses; over many inputs both ways are still taken.
bool one_way() {
  const char *const set = std::getenv("DIFFERENTIAL_ONE_WAY");
  return set != nullptr && *set != '\0' && *set != '0';
}

std::string difference_from_reference(const std::vector<std::string> &command,
                                      const std::string &input, uint64_t seed) {
  const reference::result want = reference::run(input);
  const bool both = !one_way();
  if (both || seed % 2 == 0) {
    run_options from_file;
    from_file.command = command;
    from_file.timeout_seconds = 20;
    from_file.stdin_fd = file_with(input);
    if (from_file.stdin_fd < 0) return "cannot make an input file";
    const run_result got_file = run_program(from_file);
    close(from_file.stdin_fd);
    if (std::string d = compare(got_file, want, "from a file"); !d.empty())
      return d;
  }
  if (!both && seed % 2 == 0) return "";
  run_options from_pipe;
  from_pipe.command = command;
  from_pipe.timeout_seconds = 20;
  from_pipe.input = input;
  // Reads of 1 byte up to a quarter of the input: each waits for the
  // program to take the last, so there are only a few.
  from_pipe.chunk = std::max<std::size_t>(16, input.size() / 4);
  from_pipe.chunk_seed = seed | 1;
  return compare(run_program(from_pipe), want, "from a pipe in chunks");
}
