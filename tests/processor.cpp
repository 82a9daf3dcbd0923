#include "processor.h"

#include <fstream>
#include <set>
#include <sstream>

namespace {

// The flags of the first processor that /proc/cpuinfo lists: every one
// lists the same. None where there is no such line (off x86, the file's
// lines differ).
std::set<std::string> listed_flags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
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
