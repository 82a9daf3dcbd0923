// Runs the program on an input and compares what it does with the
// reference generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What differs between the program and the reference on this input, or ""
// when nothing: the program must end in time with exactly the reference's
// standard output, standard error and status, both when it reads the
// input from a file and when it reads it from a pipe in random small
// chunks (chosen by seed), so that tokens meet the ends of reads. With
// DIFFERENTIAL_ONE_WAY set, one of the two, as the seed chooses.
std::string difference_from_reference(const std::vector<std::string> &command,
                                      const std::string &input, uint64_t seed);
