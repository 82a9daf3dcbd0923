// A library that the confinement tests preload into the program, as users
// preload theirs: it makes one call that PRELOAD_CALL names, from its
// destructor as the program exits, or, as "thread:NAME", from a thread
// that it starts before main and that waits until that destructor wakes
// it. "thread:wait" makes no call: the thread only waits and ends. Where
// a call returns, the library says so on standard error only if it
// failed, so that a run that ends normally reads as one.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

struct call {
  const char *name;
  bool (*make)();
};

void on_signal(int) {}
void *nothing(void *) { return nullptr; }

const call calls[] = {
    // What a library does at exit, which the filter lets through.
    {"wait", [] { return true; }},
    {"printf", [] { return std::printf("preload\n") == 8; }},
    {"fstat",
     [] {
       struct stat st {};
       return fstat(STDOUT_FILENO, &st) == 0;
     }},
    {"fclose", [] { return std::fclose(stdin) == 0; }},
    {"close", [] { return close(3) == 0 || errno == EBADF; }},
    {"perror",
     [] {
       errno = 0;
       std::perror("preload");
       return true;
     }},
    {"isatty", [] { return isatty(STDOUT_FILENO) == 0 && errno == ENOTTY; }},
    {"sigaction",
     [] {
       struct sigaction action {};
       action.sa_handler = on_signal;
       return signal(SIGUSR1, on_signal) != SIG_ERR &&
              sigaction(SIGUSR2, &action, nullptr) == 0;
     }},
    {"pthread_create",
     [] {
       pthread_t thread;
       return pthread_create(&thread, nullptr, nothing, nullptr) == 0 &&
              pthread_join(thread, nullptr) == 0;
     }},
    {"sleep", [] { return usleep(1000) == 0; }},
    {"realloc",
     [] {
       void *block = std::malloc(std::size_t{1} << 20);
       std::memset(block, 1, std::size_t{1} << 20);
       block = std::realloc(block, std::size_t{16} << 20);
       std::free(block);
       return block != nullptr;
     }},
    {"fsync", [] { return fsync(STDOUT_FILENO) == 0 || errno == EINVAL; }},
    {"getuid",
     [] {
       (void)getuid();  // which cannot fail
       return true;
     }},
    {"uname",
     [] {
       utsname name{};
       return uname(&name) == 0;
     }},
    {"sched_yield", [] { return sched_yield() == 0; }},
    {"getrusage",
     [] {
       rusage use{};
       return getrusage(RUSAGE_SELF, &use) == 0;
     }},
    {"abort",
     [] {
       std::abort();
       return false;
     }},
    // What the filter stops.
    {"openat", [] { return open("/etc/hostname", O_RDONLY) >= 0; }},
    {"socket", [] { return socket(AF_UNIX, SOCK_STREAM, 0) >= 0; }},
    {"unlink", [] { return unlink("/nonexistent/preload") == 0; }},
    {"execve",
     [] {
       char *const argv[] = {nullptr};
       return execve("/bin/true", argv, argv) == 0;
     }},
    {"mprotect",
     [] {
       static char page[4096] __attribute__((aligned(4096)));
       return mprotect(page, sizeof page, PROT_READ | PROT_EXEC) == 0;
     }},
    {"cpu_clock_of_pid_1",
     [] {
       clockid_t clock;
       timespec t{};
       return clock_getcpuclockid(1, &clock) == 0 &&
              clock_gettime(clock, &t) == 0;
     }},
    {"kill_pid_1", [] { return kill(1, 0) == 0; }},
};

const call *chosen = nullptr;
bool in_a_thread = false;

void make_the_call() {
  if (!chosen->make()) {
    const std::string_view failed = "preload: the call failed\n";
    const ssize_t written = write(STDERR_FILENO, failed.data(), failed.size());
    (void)written;
  }
}

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t woken = PTHREAD_COND_INITIALIZER;
bool exiting = false;
pthread_t thread;

void *wait_then_call(void *) {
  pthread_mutex_lock(&lock);
  while (!exiting) pthread_cond_wait(&woken, &lock);
  pthread_mutex_unlock(&lock);
  make_the_call();
  return nullptr;
}

// Only in the program (or its unconfined twin): a wrapper that starts it
// (unshare) has the variable too.
[[gnu::constructor]] void choose() {
  const char *const name = std::getenv("PRELOAD_CALL");
  if (name == nullptr ||
      !std::string_view(program_invocation_short_name).starts_with("program"))
    return;
  std::string_view wanted = name;
  in_a_thread = wanted.starts_with("thread:");
  if (in_a_thread) wanted.remove_prefix(std::strlen("thread:"));
  for (const call &c : calls)
    if (wanted == c.name) chosen = &c;
  if (chosen == nullptr) {
    std::fprintf(stderr, "preload: no call %s\n", name);
    std::_Exit(3);
  }
  if (in_a_thread) pthread_create(&thread, nullptr, wait_then_call, nullptr);
}

[[gnu::destructor]] void at_exit() {
  if (chosen == nullptr) return;
  if (!in_a_thread) return make_the_call();
  pthread_mutex_lock(&lock);
  exiting = true;
  pthread_cond_signal(&woken);
  pthread_mutex_unlock(&lock);
  pthread_join(thread, nullptr);
}

}  // namespace
