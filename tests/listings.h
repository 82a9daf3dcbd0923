// The program's listings for test cases, as the tests that run them on a
// machine (the model, dc) take them: the program runs on the cases' input,
// and its output splits into one listing for each case.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "machine.h"
#include "reference.h"
#include "run.h"

struct listings_of_cases {
  listings_of_cases() = default;
  // The listings view run.out.
  listings_of_cases(const listings_of_cases &) = delete;
  listings_of_cases &operator=(const listings_of_cases &) = delete;

  run_result run;
  std::vector<std::string_view> listings;
};

// The program run on the cases into got; a failure where it does not end
// well or its output is not one listing for each case.
inline testing::AssertionResult run_cases(
    const std::vector<reference::pairs> &cases, listings_of_cases &got) {
  got.run = run_program(reference::input_of(cases));
  if (got.run.status != 0)
    return testing::AssertionFailure()
           << "status " << got.run.status << ": " << got.run.err;
  std::string error;
  got.listings = machine::split(got.run.out, error);
  if (!error.empty()) return testing::AssertionFailure() << error;
  if (got.listings.size() != cases.size())
    return testing::AssertionFailure()
           << got.listings.size() << " listings for " << cases.size()
           << " cases";
  return testing::AssertionSuccess();
}
