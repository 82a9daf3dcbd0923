// The checks that any input, however mangled, must pass.
#pragma once

#include <string>

// What is wrong with how the program met this input, or "" when nothing:
// it must end in time, either with status 0, nothing on standard error and
// well-framed listings of instruction lines, or with status 1 and a
// message. Death by SIGPIPE is fine too.
std::string robustness_finding(const std::string &program,
                               const std::string &input);
