// make sweep: each part of tests/sweeps.h over its whole domain, or a
// sample of it (--sample), on every core the process may run on. The
// readers and the pair loops work on the program's globals (the input and
// output buffers), so each worker is a process of its own, and the counts
// meet in shared memory.
// Usage: sweep [--sample N] [--jobs N] [--list] [PART...]
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sweeps.h"

namespace {

// What the workers of a part share.
struct shared_counts {
  // Workers claim chunks by taking next_chunk with fetch_add, an index into the list of taken
  // chunks rather than a chunk number; chunks_done counts those finished and examples_told counts
  // examples offered, so that only the first most_told of them are printed.
  std::atomic<uint64_t> next_chunk;
  std::atomic<uint64_t> chunks_done;
  std::atomic<uint64_t> checks;
  std::atomic<uint64_t> mismatches;
  std::atomic<uint64_t> examples_told;
};
// The counts sit in a mapping shared across fork, so they must be lock-free atomics.
static_assert(std::atomic<uint64_t>::is_always_lock_free,
              "the counts are shared between processes");

// The mismatches that a part describes; the rest are only counted.
constexpr uint64_t most_told = 12;

// A sample of 1 means every chunk; jobs left at 0 is replaced in parse.
struct options {
  uint64_t sample = 1;  // 1 in sample chunks, and those at the limits
  unsigned jobs = 0;
  bool list = false;
  std::vector<std::string> names;
};

[[noreturn]] void usage(const char *why) {
  std::fprintf(stderr,
               "sweep: %s\nusage: sweep [--sample N] [--jobs N] [--list] "
               "[PART...]\n",
               why);
  std::exit(2);
}

// Steps i past the option to its value and rejects a missing value, trailing characters ("4x") and
// zero, each through usage, which exits with status 2.
uint64_t number_after(int &i, int argc, char **argv) {
  if (++i == argc) usage("a number must follow an option");
  char *end = nullptr;
  const unsigned long long n = std::strtoull(argv[i], &end, 10);
  if (*end != '\0' || n == 0) usage("an option takes a positive number");
  return n;
}

options parse(int argc, char **argv) {
  options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--sample")
      o.sample = number_after(i, argc, argv);
    else if (arg == "--jobs")
      o.jobs = static_cast<unsigned>(number_after(i, argc, argv));
    else if (arg == "--list")
      o.list = true;
    else if (arg.starts_with("-"))
      usage("unknown option");
    else
      o.names.emplace_back(arg);
  }
  // With no --jobs, the worker count is the number of CPUs in this process's affinity mask, or 1
  // if that cannot be read.
  if (o.jobs == 0) {
    cpu_set_t cpus;
    o.jobs = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                 ? static_cast<unsigned>(CPU_COUNT(&cpus))
                 : 1;
  }
  return o;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// The chunks of a part that a sample takes: every sample-th, and each that
// holds a unit at a limit.
std::vector<uint64_t> sampled_chunks(const sweeps::part &part, uint64_t chunks,
                                     uint64_t sample) {
  std::vector<uint64_t> taken;
  // For example, 10 chunks at a sample of 4 take chunks 0, 4 and 8.
  for (uint64_t chunk = 0; chunk < chunks; chunk += sample)
    taken.push_back(chunk);
  for (const uint64_t unit : part.limit_units()) {
    // The modulo folds a limit unit into the part's domain before its chunk is found; for chunk 0,
    // chunk - 1 wraps to a huge value that the near < chunks test drops.
    const uint64_t chunk = unit % part.units / part.units_per_chunk;
    for (const uint64_t near : {chunk - 1, chunk, chunk + 1})
      if (near < chunks) taken.push_back(near);
  }
  // Neighbours of nearby limits and the sampled chunks can overlap, so duplicates are removed
  // here, leaving the list in ascending order.
  std::sort(taken.begin(), taken.end());
  taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
  return taken;
}

[[noreturn]] void work(const sweeps::part &part,
                       const std::vector<uint64_t> &chunks,
                       shared_counts &counts, pid_t parent) {
  // A sweep stopped leaves no worker behind (and one whose parent ended
  // before the call, none either).
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
  for (;;) {
    const uint64_t k = counts.next_chunk.fetch_add(1);
    if (k >= chunks.size()) break;
    const uint64_t begin = chunks[k] * part.units_per_chunk;
    // The last chunk may be short, so end is clipped to part.units.
    const uint64_t end = std::min(begin + part.units_per_chunk, part.units);
    sweeps::tally t;
    part.check(begin, end, t);
    counts.checks += t.checks;
    counts.mismatches += t.mismatches;
    // fetch_add returns the count before this example, so the first most_told examples across all
    // workers are printed; later ones are still counted as mismatches.
    for (const std::string &example : t.examples)
      if (counts.examples_told.fetch_add(1) < most_told)
        std::fprintf(stderr, "\nsweep: %.*s: %s\n",
                     static_cast<int>(part.name.size()), part.name.data(),
                     example.c_str());
    ++counts.chunks_done;
  }
  std::fflush(stderr);
  // _exit rather than exit, after stderr is flushed by hand, so that nothing the child inherited
  // from the parent runs or is written again.
  _exit(0);
}

struct part_result {
  uint64_t checks, mismatches;
  bool workers_ended_well;
};

part_result sweep(const sweeps::part &part, const options &o,
                  shared_counts &counts) {
  // Chunk count rounded up: 10 units at 4 per chunk make 3 chunks.
  const uint64_t chunks =
      (part.units + part.units_per_chunk - 1) / part.units_per_chunk;
  std::vector<uint64_t> taken;
  // Sampling needs the part's limit units; a part without them is always swept whole.
  if (o.sample > 1 && part.limit_units != nullptr) {
    taken = sampled_chunks(part, chunks, o.sample);
  } else {
    taken.resize(chunks);
    for (uint64_t chunk = 0; chunk < chunks; ++chunk) taken[chunk] = chunk;
  }
  // The same shared mapping serves every part, so the counts start from zero before the workers
  // are forked.
  for (std::atomic<uint64_t> *count :
       {&counts.next_chunk, &counts.chunks_done, &counts.checks,
        &counts.mismatches, &counts.examples_told})
    *count = 0;
  const auto start = std::chrono::steady_clock::now();
  // There are no more workers than chunks to take.
  const unsigned jobs =
      static_cast<unsigned>(std::min<uint64_t>(o.jobs, taken.size()));
  std::vector<pid_t> workers;
  // Flushed before fork so that buffered output is not copied into every child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  // Taken before fork so that each worker can check that its parent is still this process.
  const pid_t parent = getpid();
  for (unsigned j = 0; j < jobs; ++j) {
    const pid_t pid = fork();
    if (pid < 0) {
      std::perror("sweep: fork");
      // A failed fork stops forking; ended_well below turns false because fewer workers exist than
      // jobs.
      break;
    }
    if (pid == 0) work(part, taken, counts, parent);
    workers.push_back(pid);
  }
  const bool on_terminal = isatty(STDERR_FILENO) != 0;
  const auto progress = [&] {
    const uint64_t done = counts.chunks_done;
    std::fprintf(stderr,
                 "%s%.*s: %3llu%% of %zu chunks, %llu checks, %llu "
                 "mismatches, %.0f s%s",
                 on_terminal ? "\r" : "", static_cast<int>(part.name.size()),
                 part.name.data(),
                 static_cast<unsigned long long>(100 * done / taken.size()),
                 taken.size(), static_cast<unsigned long long>(counts.checks),
                 static_cast<unsigned long long>(counts.mismatches),
                 seconds_since(start), on_terminal ? "\033[K" : "\n");
  };
  bool ended_well = workers.size() == jobs;
  std::size_t running = workers.size();
  double last_told = 0;
  while (running > 0) {
    int status = 0;
    // Polls without blocking so that progress can be shown; when no worker has ended, it sleeps
    // 100 ms, and progress is printed every second on a terminal or every 30 seconds otherwise.
    const pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended > 0) {
      --running;
      // Any exit other than status 0 marks the part as not ended well; a signal is reported with
      // its number, an exit with its status.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ended_well = false;
        std::fprintf(
            stderr, "\nsweep: %.*s: a worker %s %d\n",
            static_cast<int>(part.name.size()), part.name.data(),
            WIFSIGNALED(status) ? "was killed by signal" : "ended with status",
            WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      }
      continue;
    }
    usleep(100000);
    const double now = seconds_since(start);
    if (now - last_told >= (on_terminal ? 1 : 30)) {
      progress();
      last_told = now;
    }
  }
  // Clears the progress line that was drawn in place with carriage returns.
  if (on_terminal) std::fprintf(stderr, "\r\033[K");
  const double took = seconds_since(start);
  std::printf("%.*s: %llu checks, %llu mismatches, %.1f s: %s",
              static_cast<int>(part.name.size()), part.name.data(),
              static_cast<unsigned long long>(counts.checks),
              static_cast<unsigned long long>(counts.mismatches), took,
              part.covers.c_str());
  // The sampling note appears only when fewer chunks were taken than exist; "whole" is printed
  // when a sample was asked for but every chunk was taken anyway.
  if (taken.size() < chunks)
    std::printf(
        "; sampled: 1 in %llu chunks of %llu units, and each chunk "
        "at a limit and its neighbours (%zu of %llu chunks)",
        static_cast<unsigned long long>(o.sample),
        static_cast<unsigned long long>(part.units_per_chunk), taken.size(),
        static_cast<unsigned long long>(chunks));
  else if (o.sample > 1)
    std::printf("; whole");
  std::printf("\n");
  std::fflush(stdout);
  // Fewer chunks done than taken means a worker died partway or work never started, even if every
  // exit looked normal.
  if (counts.chunks_done != taken.size()) ended_well = false;
  return {counts.checks, counts.mismatches, ended_well};
}

}  // namespace

int main(int argc, char **argv) {
  const options o = parse(argc, argv);
  std::vector<sweeps::part> chosen;
  for (const sweeps::part &part : sweeps::parts())
    if (o.names.empty() ||
        std::find(o.names.begin(), o.names.end(), part.name) != o.names.end())
      chosen.push_back(part);
  if (o.list) {
    for (const sweeps::part &part : chosen)
      std::printf("%.*s: %s\n", static_cast<int>(part.name.size()),
                  part.name.data(), part.covers.c_str());
    return 0;
  }
  // Each part appears in chosen at most once, so a name that is unknown or given twice makes the
  // sizes differ.
  if (chosen.size() !=
      (o.names.empty() ? sweeps::parts().size() : o.names.size()))
    usage("a part named is none of --list");
  // An anonymous MAP_SHARED mapping stays shared between the parent and the forked workers.
  void *const shared =
      mmap(nullptr, sizeof(shared_counts), PROT_READ | PROT_WRITE,
           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::perror("sweep: mmap");
    return 2;
  }
  auto &counts = *static_cast<shared_counts *>(shared);
  const auto start = std::chrono::steady_clock::now();
  uint64_t checks = 0, mismatches = 0;
  bool ended_well = true;
  for (const sweeps::part &part : chosen) {
    const part_result r = sweep(part, o, counts);
    checks += r.checks;
    mismatches += r.mismatches;
    ended_well = ended_well && r.workers_ended_well;
  }
  std::printf(
      "sweep: %zu parts, %llu checks, %llu mismatches, %.1f s in %u "
      "processes%s\n",
      chosen.size(), static_cast<unsigned long long>(checks),
      static_cast<unsigned long long>(mismatches), seconds_since(start), o.jobs,
      ended_well ? "" : "; some work did not end well");
  // Exit status 0 only when no check mismatched and every part's workers ended well.
  return mismatches == 0 && ended_well ? 0 : 1;
}
