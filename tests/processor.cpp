#include "processor.h"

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
