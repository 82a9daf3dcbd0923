// The manual page and --help must tell the same story, and the commands
// that the README and CONTRIBUTING give must work.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "run.h"

namespace {

std::string source_file(const std::string &name) {
  std::ifstream file(PROGRAM_SOURCE_DIR "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string manual_page() { return source_file("program.1"); }

TEST(docs, help_and_manual_page_agree) {
  run_options o;
  o.args = {"--help"};
  const run_result help = run_program(o);
  ASSERT_EQ(help.status, 0);
  const std::string page = manual_page();
  ASSERT_FALSE(page.empty());
  // Every option in the help is described in the page.
  std::istringstream lines(help.out);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  --")) continue;
    const std::string option = line.substr(4, line.find(' ', 4) - 4);
    EXPECT_NE(page.find(".It Fl \\-" + option), std::string::npos) << option;
    ++options;
  }
  EXPECT_EQ(options, 2);
  // Both give the three exit statuses and the 42*N+3 lines.
  for (const char *status : {"0", "1", "2"})
    EXPECT_NE(page.find(std::string(".It ") + status + "\n"), std::string::npos)
        << status;
  EXPECT_NE(help.out.find("42*N+3"), std::string::npos);
  EXPECT_NE(page.find("42\\(muN+3"), std::string::npos);
  // The page names the version it documents, in the footer that groff
  // prints for an empty .Os.
  EXPECT_NE(
      page.find("\n.ds doc-default-operating-system program\\~" PROGRAM_VERSION
                "\n"),
      std::string::npos);
  EXPECT_NE(help.out.find("program(1)"), std::string::npos);
  // An escaped backslash followed by a blank renders as "\ ".
  EXPECT_EQ(page.find("\\e "), std::string::npos);
}

// Every first match of the pattern's group in text.
std::set<std::string> all_of(const std::string &text, const char *pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
       it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

TEST(docs, every_make_target_they_name_exists) {
  const std::set<std::string> rules =
      all_of(source_file("Makefile"), R"((?:^|\n)([a-z-]+)(?: [a-z-]+)*:)");
  for (const char *doc : {"README.md", "CONTRIBUTING.md"}) {
    const std::set<std::string> named =
        all_of(source_file(doc), R"((?:`|\n    )make ([a-z][a-z-]*))");
    EXPECT_FALSE(named.empty()) << doc;
    for (const std::string &target : named)
      EXPECT_TRUE(rules.contains(target)) << doc << ": make " << target;
  }
}

// Each package that a target of the Makefile checks for is in the README's
// row of requirements for that target, or for make itself where the check
// names no target.
TEST(docs, requirements_name_what_the_targets_check) {
  // One line for each line continued with a backslash.
  const std::string makefile =
      std::regex_replace(source_file("Makefile"), std::regex("\\\\\n"), " ");
  const std::string readme = source_file("README.md");
  const std::regex call(R"(\$\(call need,([a-z-]*),([^)]*)\))");
  int checked = 0;
  for (auto it = std::sregex_iterator(makefile.begin(), makefile.end(), call);
       it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    const std::string command = target.empty() ? "make" : "make " + target;
    std::string row;
    std::istringstream lines(readme);
    for (std::string line; row.empty() && std::getline(lines, line);)
      if (line.starts_with("| ") &&
          line.substr(0, line.find(" | ")).find("`" + command + "`") !=
              std::string::npos)
        row = line;
    ASSERT_NE(row, "") << "no requirements row for " << command;
    std::istringstream tools((*it)[2]);
    for (std::string tool; tools >> tool; ++checked) {
      const std::string package = tool.substr(tool.find(':') + 1);
      EXPECT_NE(row.find("`" + package + "`"), std::string::npos)
          << command << " needs " << package;
    }
  }
  EXPECT_GT(checked, 0);
}

// The filters that CONTRIBUTING gives for this binary each pick tests.
TEST(docs, contributing_test_filters_match_tests) {
  const std::set<std::string> filters =
      all_of(source_file("CONTRIBUTING.md"),
             R"(program_tests --gtest_filter='([^']+)')");
  EXPECT_FALSE(filters.empty());
  const testing::UnitTest &tests = *testing::UnitTest::GetInstance();
  for (const std::string &filter : filters) {
    bool matched = false;
    for (int i = 0; i < tests.total_test_suite_count(); ++i) {
      const testing::TestSuite &suite = *tests.GetTestSuite(i);
      for (int j = 0; j < suite.total_test_count(); ++j) {
        const std::string name =
            std::string(suite.name()) + "." + suite.GetTestInfo(j)->name();
        matched = matched || fnmatch(filter.c_str(), name.c_str(), 0) == 0;
      }
    }
    EXPECT_TRUE(matched) << filter;
  }
}

}  // namespace
