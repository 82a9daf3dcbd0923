// The manual page and --help must tell the same story.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "run.h"

namespace {

std::string manual_page() {
  std::ifstream file(PROGRAM_SOURCE_DIR "/program.1");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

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
  // The page names the version it documents.
  EXPECT_NE(page.find(".Os program " PROGRAM_VERSION "\n"), std::string::npos);
  EXPECT_NE(help.out.find("program(1)"), std::string::npos);
}

}  // namespace
