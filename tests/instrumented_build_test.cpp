// An instrumented build is never confined, however its flags are given:
// the probe (confine_probe.cpp) is compiled with the program's own confine
// unit under each instrumentation's flags, as a user would add them to
// CXXFLAGS, and must run unconfined and leave its runtime's data behind.
// Without any, the same probe is confined, and dies of it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "run.h"

namespace {

// A fresh folder for one build, and the names of the files in it.
std::string make_folder() {
  char path[] = "/tmp/program-instrumented-XXXXXX";
  if (mkdtemp(path) == nullptr) throw std::runtime_error("mkdtemp failed");
  return path;
}

std::vector<std::string> files_in(const std::string &folder) {
  std::vector<std::string> names;
  DIR *const dir = opendir(folder.c_str());
  while (const dirent *entry = dir != nullptr ? readdir(dir) : nullptr)
    if (entry->d_name[0] != '.') names.push_back(entry->d_name);
  if (dir != nullptr) closedir(dir);
  return names;
}

bool on_path(const std::string &name) {
  run_options o;
  o.command = {"/bin/sh", "-c", "command -v " + name};
  return run_program(o).status == 0;
}

// In the folder: the probe built with the flags, then run.
run_result build_and_run(const std::string &folder, const std::string &compiler,
                         const std::string &flags) {
  const std::string source = PROGRAM_SOURCE_DIR;
  run_options build;
  build.command = {"/bin/sh", "-c",
                   "cd " + folder + " && " + compiler + " -std=c++20 -O1 " +
                       flags + " -I" + source + "/src " + source +
                       "/tests/confine_probe.cpp " + source +
                       "/src/confine.cpp -o probe"};
  build.timeout_seconds = 120;
  const run_result built = run_program(build);
  if (built.status != 0)
    throw std::runtime_error(compiler + " " + flags + ": " + built.err);
  run_options o;
  // Each sanitizer writes its report into the folder.
  const std::string log = "log_path=" + folder + "/log";
  o.env = {"ASAN_OPTIONS=" + log, "UBSAN_OPTIONS=" + log,
           "LSAN_OPTIONS=" + log};
  o.command = {"/bin/sh", "-c", "cd " + folder + " && exec ./probe"};
  return run_program(o);
}

// The Seccomp line of this process's status, which the probe inherits: an
// unconfined probe prints it as it is here (a container may filter every
// process it holds).
std::string own_seccomp_line() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Seccomp:")) return line + "\n";
  return "";
}

void remove_folder(const std::string &folder) {
  for (const std::string &name : files_in(folder)) {
    std::string path = folder;
    path += '/';
    path += name;
    unlink(path.c_str());
  }
  rmdir(folder.c_str());
}

TEST(instrumented_builds, run_unconfined_and_write_their_data) {
  // The build's own compiler is GCC; clang's cases need clang.
  const std::string gcc = CXX_COMPILER;
  const struct {
    std::string compiler;
    const char *flags;
    const char *data;  // how the name of the runtime's file ends or starts
  } cases[] = {
      {gcc, "--coverage", ".gcda"},
      {gcc, "-fprofile-generate", ".gcda"},
      {gcc, "-pg", "gmon.out"},
      {gcc, "-fsanitize=address", "log."},
      {gcc, "-fsanitize=undefined", "log."},
      {gcc, "-fsanitize=undefined -static-libubsan", "log."},
      {gcc, "-fsanitize=leak", "log."},
      {"clang++", "-fprofile-instr-generate", ".profraw"},
      {"clang++", "--coverage", ".gcda"},
  };
  const bool have_clang = on_path("clang++");
  for (const auto &c : cases) {
    if (c.compiler == "clang++" && !have_clang) continue;
    const std::string what = c.compiler + " " + c.flags;
    const std::string folder = make_folder();
    const run_result r = build_and_run(folder, c.compiler, c.flags);
    EXPECT_EQ(r.signal, 0) << what;
    EXPECT_EQ(r.out, own_seccomp_line()) << what;
    bool written = false;
    for (const std::string &name : files_in(folder))
      written = written || name.starts_with(c.data) || name.ends_with(c.data);
    EXPECT_TRUE(written) << what << " left no " << c.data;
    remove_folder(folder);
  }
  if (!have_clang)
    GTEST_SKIP() << "clang++ not found: its builds were left out (apt-get "
                    "install clang)";
}

// The probe itself, built plainly, is confined: its open dies.
TEST(instrumented_builds, a_plain_build_is_confined) {
  const std::string folder = make_folder();
  const run_result r = build_and_run(folder, CXX_COMPILER, "");
  remove_folder(folder);
  EXPECT_EQ(r.signal, SIGSYS);
  EXPECT_EQ(r.out, "");
}

}  // namespace
