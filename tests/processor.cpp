#include "processor.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

constexpr const char *cpuinfo_path = "/proc/cpuinfo";

// The flags of the first processor that /proc/cpuinfo lists: every one
// lists the same. None where there is no such line (off x86, the file's
// lines differ) or no such file.
std::set<std::string> listed_flags() {
  std::ifstream cpuinfo(cpuinfo_path);
  for (std::string line; std::getline(cpuinfo, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos ||
        line.substr(0, line.find_first_of(" \t:")) != "flags")
      continue;
    std::set<std::string> flags;
    std::istringstream listed(line.substr(colon + 1));
    for (std::string flag; listed >> flag;) flags.insert(flag);
    return flags;
  }
  return {};
}

}  // namespace

std::vector<listed_implementation> listed_implementations() {
  std::ifstream list(PROGRAM_SOURCE_DIR "/src/pair_loops/implementations.txt");
  std::vector<listed_implementation> rows;
  for (std::string line; std::getline(list, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    listed_implementation row;
    std::string *const field[] = {&row.name, &row.machine, &row.unit,
                                  &row.needs, &row.flags};
    for (std::string *each : field) {
      fields >> *each;
      if (*each == "-") each->clear();
      std::replace(each->begin(), each->end(), ',', ' ');
    }
    rows.push_back(row);
  }
  return rows;
}

std::string_view this_machine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "";
#endif
}

std::string missing_processor_flags(std::string_view flags) {
  std::istringstream wanted{std::string(flags)};
  std::string missing;
  std::set<std::string> has;
  for (std::string flag; wanted >> flag;) {
    if (has.empty()) has = listed_flags();
    if (!has.contains(flag)) missing += (missing.empty() ? "" : " ") + flag;
  }
  return missing;
}

std::string why_the_processor_may_lack(std::string_view flags) {
  const std::string missing = missing_processor_flags(flags);
  if (missing.empty()) return "";
  // Without /proc (a bare chroot, a container that mounts none) every
  // flag reads as missing; the skip must say where to look.
  if (!std::ifstream(cpuinfo_path))
    return std::string(cpuinfo_path) +
           " is missing, so nothing tells that the processor has " + missing;
  return "the processor lacks " + missing;
}
