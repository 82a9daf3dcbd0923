// The manual page and --help must tell the same story, every figure of a
// listing or of speed that the docs give must be the program's, and the
// commands that the README, CONTRIBUTING and bench/README.md give must
// work.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "machine.h"
#include "processor.h"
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
    // The page writes each hyphen of an option as a minus sign.
    std::string escaped;
    for (const char c : "-" + option)
      escaped += c == '-' ? "\\-" : std::string(1, c);
    EXPECT_NE(page.find(".It Fl " + escaped + "\n"), std::string::npos)
        << option;
    ++options;
  }
  EXPECT_EQ(options, 3);
  // The page gives the three exit statuses; the figures of a listing that
  // both give are checked against the program's output below.
  for (const char *status : {"0", "1", "2"})
    EXPECT_NE(page.find(std::string(".It ") + status + "\n"), std::string::npos)
        << status;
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
  for (const char *doc : {"README.md", "CONTRIBUTING.md", "bench/README.md"}) {
    const std::set<std::string> named =
        all_of(source_file(doc), R"((?:`|\n    )make ([a-z][a-z-]*))");
    EXPECT_FALSE(named.empty()) << doc;
    for (const std::string &target : named)
      EXPECT_TRUE(rules.contains(target)) << doc << ": make " << target;
  }
}

// The row of a table of requirements whose first cell names command (as
// `make test`), in the README (a user's targets) or in CONTRIBUTING (a
// developer's); "" where there is none.
std::string requirements_row(const std::string &command) {
  for (const char *doc : {"README.md", "CONTRIBUTING.md"}) {
    std::istringstream lines(source_file(doc));
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("| ") &&
          line.substr(0, line.find(" | ")).find("`" + command + "`") !=
              std::string::npos)
        return line;
  }
  return "";
}

// Each package that a target of the Makefile checks for is in the row of
// requirements for that target, or for make itself where the check names
// no target.
TEST(docs, requirements_name_what_the_targets_check) {
  // One line for each line continued with a backslash.
  const std::string makefile =
      std::regex_replace(source_file("Makefile"), std::regex("\\\\\n"), " ");
  const std::regex call(R"(\$\(call need,([a-z-]*),([^)]*)\))");
  int checked = 0;
  for (auto it = std::sregex_iterator(makefile.begin(), makefile.end(), call);
       it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    const std::string command = target.empty() ? "make" : "make " + target;
    const std::string row = requirements_row(command);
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

// The packages that a function of tests/require.sh adds to what is
// missing.
std::set<std::string> required_by(const std::string &function) {
  const std::string script = source_file("tests/require.sh");
  const std::size_t start = script.find("\n" + function + "() {\n");
  if (start == std::string::npos) return {};
  const std::size_t end = script.find("\n}\n", start);
  return all_of(script.substr(start, end - start),
                R"(missing\+=\(([a-z0-9.+:-]+)\))");
}

// What the tests need (tests/require.sh names each package it may install)
// is in the row of make test and in both of the README's set-up lines, the
// one for root and the one for sudo, so that a user who pastes either has
// all make test asks for.
TEST(docs, set_up_lines_install_what_the_tests_need) {
  const std::set<std::string> needed = required_by("test_tools");
  ASSERT_FALSE(needed.empty());
  const std::string readme = source_file("README.md");
  const std::regex set_up(
      R"(\n    ((sudo )?apt-get update && (?:sudo )?apt-get install -y ([^\n]*))\n)");
  std::set<std::string> as;  // "root", "sudo"
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), set_up);
       it != std::sregex_iterator(); ++it) {
    as.insert((*it)[2].matched ? "sudo" : "root");
    std::istringstream words((*it)[3].str());
    std::set<std::string> installed;
    for (std::string word; words >> word;) installed.insert(word);
    for (const std::string &package : needed)
      EXPECT_TRUE(installed.contains(package))
          << "README.md: \"" << (*it)[1] << "\" leaves out " << package;
  }
  EXPECT_EQ(as, (std::set<std::string>{"root", "sudo"}));
  const std::string row = requirements_row("make test");
  for (const std::string &package : needed)
    EXPECT_NE(row.find("`" + package + "`"), std::string::npos)
        << "make test needs " << package;
}

// What the cross build of the package needs is in its row of requirements
// in CONTRIBUTING.
TEST(docs, cross_package_requirements_name_what_it_installs) {
  const std::set<std::string> needed = required_by("cross_package_tools");
  ASSERT_FALSE(needed.empty());
  std::istringstream lines(source_file("CONTRIBUTING.md"));
  std::string row;
  while (std::getline(lines, row) &&
         !row.starts_with("| `tests/cross_package_test.sh` | ")) {
  }
  ASSERT_TRUE(row.starts_with("| `tests/cross_package_test.sh` | "));
  for (const std::string &package : needed)
    EXPECT_NE(row.find("`" + package + "`"), std::string::npos)
        << "tests/cross_package_test.sh needs " << package;
}

// What make cross checks for, which it leaves to tests/require.sh, is in
// its row of requirements.
TEST(docs, cross_requirements_name_what_it_installs) {
  const std::set<std::string> needed = required_by("cross_tools");
  ASSERT_FALSE(needed.empty());
  const std::string row = requirements_row("make cross");
  for (const std::string &package : needed)
    EXPECT_NE(row.find("`" + package + "`"), std::string::npos)
        << "make cross needs " << package;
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

// CONTRIBUTING's map of the tree names each test file there is, and only
// those.
TEST(docs, the_map_names_every_test_file) {
  const std::string contributing = source_file("CONTRIBUTING.md");
  std::set<std::string> on_disk;
  for (const auto &entry : std::filesystem::directory_iterator(
           std::filesystem::path(PROGRAM_SOURCE_DIR) / "tests")) {
    const std::string file = entry.path().filename().string();
    if (file.ends_with("_test.cpp")) on_disk.insert("tests/" + file);
  }
  EXPECT_FALSE(on_disk.empty());
  for (const std::string &file : on_disk)
    EXPECT_NE(contributing.find("`" + file + "`"), std::string::npos) << file;
  for (const std::string &named :
       all_of(contributing, R"(`(tests/[a-z_]+_test\.cpp)`)"))
    EXPECT_TRUE(on_disk.contains(named)) << named;
}

// ---------------------------------------------------------------------------
// The figures of a listing that the docs give, each derived from the
// program's own output, so that a change of the lookup finds every place
// that still gives the old one.

constexpr const char *worked_example = "2 1 5 3 7 0";

enum class figure {
  modulus,
  steps,
  power,
  top_value,
  block_lines,
  lines_per_pair,
  fixed_lines,
  negative_lines,
  head_last,
  steps_first,
  first_step_last,
  steps_last,
  tail_first,
  example_lines,
  example_tail_first,
  example_last,
  x_leaving_5,
  instructions,
};

struct derived_figure {
  const char *what;  // how it was derived
  long long value;
};

struct derived {
  std::map<figure, derived_figure> figures;
  std::vector<std::string> example;  // the lines of its listing and ""
};

// Each line without its line feed; a listing's empty line comes last.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) text += line + "\n";
  return text;
}

void listing_of(const std::string &input, std::vector<std::string> &lines) {
  const run_result r = run_program(input);
  ASSERT_EQ(r.status, 0) << input << ": " << r.err;
  lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 2u) << input;
  ASSERT_EQ(lines[lines.size() - 2], "END") << input;
  ASSERT_EQ(lines.back(), "") << input;
}

// The number, from 1, of the first line that is line, or of the last.
long long line_number(const std::vector<std::string> &lines,
                      const std::string &line, bool last = false) {
  const auto at = last
                      ? std::find(lines.rbegin(), lines.rend(), line).base() - 1
                      : std::find(lines.begin(), lines.end(), line);
  return at - lines.begin() + 1;
}

void derive(derived &d) {
  std::vector<std::string> one, negative;
  ASSERT_NO_FATAL_FAILURE(listing_of("1 1 5 0", one));
  ASSERT_NO_FATAL_FAILURE(listing_of("-1 0", negative));
  ASSERT_NO_FATAL_FAILURE(listing_of(worked_example, d.example));
  // A block ends with its SWP, and each of its squaring steps with a MOD.
  const long long block_lines = line_number(one, "SWP");
  ASSERT_LT(block_lines, static_cast<long long>(one.size()));
  const std::vector<std::string> block(one.begin(), one.begin() + block_lines);
  const long long steps = std::count(block.begin(), block.end(), "MOD");
  ASSERT_GT(steps, 0);
  std::set<std::string> before_mod;
  for (const std::vector<std::string> *lines : {&one, &d.example})
    for (std::size_t i = 1; i < lines->size(); ++i)
      if ((*lines)[i] == "MOD") before_mod.insert((*lines)[i - 1]);
  ASSERT_EQ(before_mod.size(), 1u) << "different lines before MOD";
  ASSERT_TRUE(before_mod.begin()->starts_with("NUM ")) << *before_mod.begin();
  const long long modulus = std::stoll(before_mod.begin()->substr(4));
  const long long one_lines = static_cast<long long>(one.size()) - 1;
  const long long example_lines = static_cast<long long>(d.example.size()) - 1;
  // The worked example's first pair is (1, 5): 1 + M matches it.
  const machine::outcome o =
      machine::run(machine::parse(text_of(d.example)), 1 + modulus);
  ASSERT_EQ(o.error, "");
  ASSERT_EQ(machine::to_string(o.result), "5") << "x = 1 + M";
  std::set<std::string> mnemonics;
  for (const std::string &line : d.example)
    if (!line.empty()) mnemonics.insert(line.substr(0, line.find(' ')));

  d.figures = {
      {figure::modulus, {"M, the operand of the NUM before each MOD", modulus}},
      {figure::steps, {"S, the MODs of a match block", steps}},
      {figure::power, {"2^S", 1LL << steps}},
      {figure::top_value, {"M - 1", modulus - 1}},
      {figure::block_lines, {"the lines of a match block", block_lines}},
      {figure::lines_per_pair,
       {"the lines that a second pair adds", example_lines - one_lines}},
      {figure::fixed_lines,
       {"the lines of a listing besides its pairs'",
        2 * one_lines - example_lines}},
      {figure::negative_lines,
       {"the lines for a negative count",
        static_cast<long long>(negative.size()) - 1}},
      {figure::head_last,
       {"the line of a block's SUB", line_number(block, "SUB")}},
      {figure::steps_first,
       {"the first line of the squaring steps", line_number(block, "SUB") + 1}},
      {figure::first_step_last,
       {"the line of a block's first MOD", line_number(block, "MOD")}},
      {figure::steps_last,
       {"the line of a block's last MOD", line_number(block, "MOD", true)}},
      {figure::tail_first,
       {"the line after a block's last MOD",
        line_number(block, "MOD", true) + 1}},
      {figure::example_lines,
       {"the lines of the worked example's listing", example_lines}},
      {figure::example_tail_first,
       {"the first line of the worked example's sum tail",
        line_number(d.example, "SWP", true) + 1}},
      {figure::example_last,
       {"the line of the worked example's empty line", example_lines + 1}},
      {figure::x_leaving_5, {"1 + M, which leaves 5", 1 + modulus}},
      {figure::instructions,
       {"the instructions that the worked example uses",
        static_cast<long long>(mnemonics.size())}},
  };
}

// Where a doc gives figures: in the text that pattern matches, one for
// each of its groups. A space in a pattern stands for any whitespace, so
// that the check outlives a reflow.
struct statement {
  const char *source;  // a file of the source tree, or "--help"
  const char *pattern;
  std::vector<figure> figures;
};

// The squaring step as the README's table and example and the page's
// text and example give it.
constexpr const char *modulus_operand = R"(NUM (\d+)(?:[\s`,]|\.Ql)*MOD)";

const statement statements[] = {
    {"README.md", R"(modulo (\d+))", {figure::modulus}},
    {"README.md",
     R"((\d+)·N\+(\d+) lines)",
     {figure::lines_per_pair, figure::fixed_lines}},
    {"README.md", R"(the (\d+) lines `DUP`)", {figure::negative_lines}},
    {"README.md", R"((\d+)-line match block)", {figure::block_lines}},
    {"README.md", R"(\| 1–(\d+) \| `DUP`)", {figure::head_last}},
    {"README.md",
     R"(\| (\d+)–(\d+) \| [a-z]+ times)",
     {figure::steps_first, figure::steps_last}},
    {"README.md",
     R"(\| (\d+)–(\d+) \| `NUM 1`)",
     {figure::tail_first, figure::block_lines}},
    {"README.md", R"(([a-z]+) times `DUP`)", {figure::steps}},
    {"README.md", modulus_operand, {figure::modulus}},
    {"README.md", R"(power (\d+) modulo)", {figure::power}},
    {"README.md", R"(listing is (\d+) lines)", {figure::example_lines}},
    {"README.md", R"(x = (\d+) it leaves 5)", {figure::x_leaving_5}},
    {"README.md", R"(the ([a-z]+) instructions)", {figure::instructions}},
    {"program.1", R"(modulo (\d+))", {figure::modulus}},
    {"program.1",
     R"((\d+)\\\(muN\+(\d+) lines)",
     {figure::lines_per_pair, figure::fixed_lines}},
    {"program.1", R"(match block of (\d+) lines)", {figure::block_lines}},
    {"program.1", R"(([a-z]+) times \.Ql DUP)", {figure::steps}},
    {"program.1", modulus_operand, {figure::modulus}},
    {"program.1", R"(the (\d+) lines \.Ql DUP)", {figure::negative_lines}},
    {"program.1", R"(from \\-1 to (\d+))", {figure::top_value}},
    {"program.1", R"(non-negative value and (\d+))", {figure::modulus}},
    {"program.1", R"(listing is (\d+) lines)", {figure::example_lines}},
    {"program.1", R"(x = (\d+) it leaves 5)", {figure::x_leaving_5}},
    {"program.1",
     R"(sed -n '1,(\d+)p;(\d+),(\d+)p;(\d+),(\d+)p')",
     {figure::first_step_last, figure::tail_first, figure::block_lines,
      figure::example_tail_first, figure::example_last}},
    {"CONTRIBUTING.md", R"((\d+)-line match block)", {figure::block_lines}},
    {"debian/control", R"(modulo (\d+))", {figure::modulus}},
    {"--help", R"(modulo (\d+))", {figure::modulus}},
    {"--help",
     R"((\d+)\*N\+(\d+) lines)",
     {figure::lines_per_pair, figure::fixed_lines}},
};

constexpr const char *number_words[] = {
    "zero",     "one",      "two",      "three",   "four",    "five",
    "six",      "seven",    "eight",    "nine",    "ten",     "eleven",
    "twelve",   "thirteen", "fourteen", "fifteen", "sixteen", "seventeen",
    "eighteen", "nineteen", "twenty"};

// A figure as a doc writes it: in digits or, when small, in a word.
std::optional<long long> value_of(const std::string &text) {
  if (!text.empty() && std::all_of(text.begin(), text.end(),
                                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::stoll(text);
  const auto *const word =
      std::find(std::begin(number_words), std::end(number_words), text);
  if (word == std::end(number_words)) return std::nullopt;
  return word - std::begin(number_words);
}

std::string written_as(long long value, const std::string &stated) {
  const bool in_words =
      !stated.empty() && !(stated[0] >= '0' && stated[0] <= '9');
  return in_words && value >= 0 && value < std::ssize(number_words)
             ? number_words[value]
             : std::to_string(value);
}

std::string loose(const std::string &pattern) {
  return std::regex_replace(pattern, std::regex(" "), R"(\s+)");
}

std::string on_one_line(const std::string &text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

TEST(docs, every_figure_they_give_is_the_programs) {
  derived d;
  ASSERT_NO_FATAL_FAILURE(derive(d));
  run_options o;
  o.args = {"--help"};
  const run_result help = run_program(o);
  ASSERT_EQ(help.status, 0);
  for (const statement &s : statements) {
    const std::string text =
        s.source == std::string("--help") ? help.out : source_file(s.source);
    ASSERT_FALSE(text.empty()) << s.source;
    const std::regex re(loose(s.pattern));
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
         it != std::sregex_iterator(); ++it, ++found) {
      const std::smatch &m = *it;
      ASSERT_EQ(m.size(), s.figures.size() + 1) << s.pattern;
      for (std::size_t i = 0; i < s.figures.size(); ++i) {
        const derived_figure &want = d.figures.at(s.figures[i]);
        const std::string stated = m[i + 1];
        if (value_of(stated) != want.value)
          ADD_FAILURE() << s.source << ": \"" << on_one_line(m[0])
                        << "\" gives " << stated
                        << " where the program's output gives "
                        << written_as(want.value, stated) << " (" << want.what
                        << ")";
      }
    }
    // A reworded doc must not slip past the check.
    EXPECT_GT(found, 0) << s.source << ": nothing matches " << s.pattern;
  }
}

// The runs of the worked example that the docs give, on the model.
TEST(docs, the_runs_they_give_leave_what_they_say) {
  derived d;
  ASSERT_NO_FATAL_FAILURE(derive(d));
  const machine::listing example = machine::parse(text_of(d.example));
  const std::regex run(R"(x = (-?\d+) it\s+leaves (-?\d+))");
  for (const char *doc : {"README.md", "program.1"}) {
    const std::string text = source_file(doc);
    int found = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), run);
         it != std::sregex_iterator(); ++it, ++found) {
      const machine::outcome o = machine::run(example, std::stoll((*it)[1]));
      EXPECT_EQ(o.error, "") << doc;
      EXPECT_EQ(machine::to_string(o.result), (*it)[2].str())
          << doc << ": \"" << on_one_line((*it)[0])
          << "\": the worked example's listing run with x = " << (*it)[1];
    }
    EXPECT_GT(found, 0) << doc;
  }
}

// The page's example shows the lines that its sed command picks out.
TEST(docs, manual_page_example_shows_the_lines_it_picks) {
  derived d;
  ASSERT_NO_FATAL_FAILURE(derive(d));
  const std::string page = manual_page();
  const std::regex example(
      R"(\n\$ echo ([^|\n]*) \| program \| sed -n '([^'\n]*)'\n((?:[^.\n][^\n]*\n|\n)*)\.Ed\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page, m, example));
  EXPECT_EQ(m[1].str(), worked_example);
  // As sed -n 'A,Bp;Cp' prints lines A to B, then line C.
  std::string picked;
  std::istringstream commands(m[2].str());
  for (std::string command; std::getline(commands, command, ';');) {
    std::smatch range;
    ASSERT_TRUE(
        std::regex_match(command, range, std::regex(R"((\d+)(?:,(\d+))?p)")))
        << command;
    const std::size_t first = std::stoul(range[1]);
    const std::size_t last = range[2].matched ? std::stoul(range[2]) : first;
    for (std::size_t n = first; n <= last && n <= d.example.size(); ++n)
      picked += d.example[n - 1] + "\n";
  }
  EXPECT_EQ(m[3].str(), picked) << "program.1: sed -n '" << m[2] << "'";
}

// The README's first example shows what its command prints: the first
// lines of the listing, as head -n picks them.
TEST(docs, readme_example_shows_what_its_command_prints) {
  const std::string readme = source_file("README.md");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      readme, m,
      std::regex(R"(\n    echo ([^|\n]*) \| build/program \| head -n (\d+)\n)"
                 R"(\n(?:[^\n]+\n)+\n((?:    [^\n]*\n)+))")));
  std::vector<std::string> listing;
  ASSERT_NO_FATAL_FAILURE(listing_of(m[1].str(), listing));
  const std::size_t shown = std::stoul(m[2]);
  ASSERT_LE(shown, listing.size());
  std::string head;
  for (std::size_t i = 0; i < shown; ++i) head += "    " + listing[i] + "\n";
  EXPECT_EQ(m[3].str(), head) << "README.md: echo " << m[1] << " | ...";
}

// The README's instructions per pair are bench/count-baseline.txt's, which
// make count-all holds to the programs' own counts. A column names the
// program as the baseline does (its first `...`), and the implementation that
// it runs in brackets where it runs one of several; a row the input: a layout,
// or "wide" or "small cases" for the rows of so many pairs. Every program
// of the baseline has its column, but a forced implementation that a column's
// program runs, whose rows are that column's: a machine or an implementation
// counted is a machine or an implementation shown.
TEST(docs, readme_instructions_per_pair_are_the_baselines) {
  std::map<std::string, std::map<std::string, std::string>> baseline;
  std::istringstream lines(source_file("bench/count-baseline.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string program, row, figure;
    std::getline(fields, program, '\t');
    std::getline(fields, row, '\t');
    std::getline(fields, figure);
    baseline[program][row] = figure;
  }
  ASSERT_FALSE(baseline.empty());
  const std::string readme = source_file("README.md");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      readme, m,
      std::regex(R"(\n\| input \|([^\n]*)\n\|[-|]+\n((?:\|[^\n]*\n)+))")));
  const auto cells = [](const std::string &row) {
    std::vector<std::string> found;
    std::istringstream in(row);
    for (std::string cell; std::getline(in, cell, '|');) {
      const std::size_t first = cell.find_first_not_of(' ');
      if (first != std::string::npos)
        found.push_back(
            cell.substr(first, cell.find_last_not_of(' ') + 1 - first));
    }
    return found;
  };
  std::vector<std::string> programs;
  // Each forced implementation that a column's program runs, and that column.
  std::map<std::string, std::size_t> run_by;
  for (const std::string &cell : cells(m[1])) {
    std::smatch name;
    ASSERT_TRUE(std::regex_search(
        cell, name, std::regex(R"(`([^`]+)`(?: \(([a-z0-9]+)\))?)")))
        << cell;
    ASSERT_TRUE(baseline.contains(name[1])) << "no program " << name[1];
    if (name[2].matched)
      run_by[name[1].str() + "-" + name[2].str()] = programs.size();
    programs.push_back(name[1]);
  }
  for (const auto &[program, rows] : baseline)
    EXPECT_TRUE(std::find(programs.begin(), programs.end(), program) !=
                    programs.end() ||
                run_by.contains(program))
        << "README.md: no column for " << program;
  // The figure of program's row for input; "" where it has none, or more
  // than one.
  const auto figure_of = [&](const std::string &program,
                             const std::string &input) {
    std::vector<std::string> matches;
    for (const auto &[name, figure] : baseline[program])
      if (name == "wide, " + input ||
          (name.starts_with(input + ", ") && name.ends_with(" pairs")))
        matches.push_back(figure);
    return matches.size() == 1 ? matches[0] : "";
  };
  int checked = 0;
  for (const std::string &row : lines_of(m[2])) {
    const std::vector<std::string> figures = cells(row);
    ASSERT_EQ(figures.size(), programs.size() + 1) << row;
    const std::string &input = figures[0];
    for (std::size_t i = 0; i < programs.size(); ++i, ++checked) {
      const std::string figure = figure_of(programs[i], input);
      ASSERT_NE(figure, "") << programs[i] << ": " << input;
      EXPECT_EQ(figures[i + 1], figure)
          << "README.md gives " << programs[i] << ", " << input << " "
          << figures[i + 1] << " where the baseline has " << figure;
    }
    for (const auto &[forced, column] : run_by) {
      if (!baseline.contains(forced)) continue;
      EXPECT_EQ(figure_of(forced, input), figures[column + 1])
          << "README.md gives " << programs[column] << " the rows of " << forced
          << ", whose " << input << " the baseline has at "
          << figure_of(forced, input);
    }
  }
  EXPECT_GT(checked, 0);
}

// The margin that the docs give the check of the instruction counts is
// bench/count.sh's.
TEST(docs, count_margin_is_the_scripts) {
  const std::set<std::string> margin =
      all_of(source_file("bench/count.sh"), R"(\nmax_rise=([0-9.]+)\n)");
  ASSERT_EQ(margin.size(), 1U);
  const struct {
    const char *doc, *pattern;
  } places[] = {
      {"README.md", R"(checks\s+within\s+([0-9.]+)\s+%)"},
      {"CONTRIBUTING.md", R"(rises\s+more\s+than\s+([0-9.]+)\s+%)"},
      {"CONTRIBUTING.md", R"(more\s+than\s+([0-9.]+)\s+%\s+over\s+it\s+fails)"},
  };
  for (const auto &place : places)
    EXPECT_EQ(all_of(source_file(place.doc), place.pattern), margin)
        << place.doc << ": " << place.pattern;
}

// The mnemonics that the program writes, from a listing of its own.
std::set<std::string> mnemonics_written() {
  const run_result r = run_program("2 1 5 3 7 0");
  return all_of(r.out, "(?:^|\n)([A-Z]+)");
}

// The words that stand as instructions in a document: a backticked one
// (`MUL`, `NUM 257`, `NUM b`), one alone on a line of a display, an .Ql of
// the manual page, or each capital word of a comment that lists them
// (tests/target.h).
std::set<std::string> mnemonics_shown(const std::string &text) {
  std::set<std::string> shown =
      all_of(text, R"(`([A-Z]{2,5})(?: -?[0-9]+| [a-z])?`)");
  for (const char *pattern :
       {R"((?:^|\n)(?:    )?([A-Z]{2,5})(?: -?[0-9]+| [a-z])?(?=\n))",
        R"((?:^|\n)\.Ql ([A-Z]{2,5})\b)"})
    shown.merge(all_of(text, pattern));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("//") || line.find(',') == std::string::npos)
      continue;
    const std::set<std::string> words = all_of(line, R"(\b([A-Z]{2,5})\b)");
    if (words.size() >= 2) shown.insert(words.begin(), words.end());
  }
  return shown;
}

// Every instruction that the docs show is one the program writes, so that
// a renamed mnemonic leaves no stale example; and the README and the
// manual page show every one.
TEST(docs, the_mnemonics_they_show_are_the_programs) {
  const std::set<std::string> written = mnemonics_written();
  ASSERT_GE(written.size(), 5U);
  for (const char *doc : {"README.md", "program.1", "tests/target.h"}) {
    const std::set<std::string> shown = mnemonics_shown(source_file(doc));
    for (const std::string &word : shown)
      EXPECT_TRUE(written.contains(word))
          << doc << " shows " << word << ", which the program never writes";
    if (std::string(doc) != "tests/target.h") {
      for (const std::string &word : written)
        EXPECT_TRUE(shown.contains(word)) << doc << " never shows " << word;
    }
  }
}

// The table of implementations in CONTRIBUTING.md, "The implementations of the
// pair loops": the docs' one list of them, which every other paragraph refers
// to. Its rows are the list's (src/pair_loops/implementations.txt), in its
// order.
constexpr std::string_view implementation_table_head =
    "| implementation | machine | unit | needs (`/proc/cpuinfo`) | compiler "
    "flags |";

// A list's words (blank-separated) as the table gives them: each in
// backticks, or "none".
std::string as_cells(const std::string &words) {
  std::istringstream in(words);
  std::string cells;
  for (std::string word; in >> word;)
    cells += (cells.empty() ? "`" : " `") + word + "`";
  return cells.empty() ? "none" : cells;
}

TEST(docs, the_table_of_implementations_is_the_list) {
  const std::string contributing = source_file("CONTRIBUTING.md");
  const std::size_t head = contributing.find(implementation_table_head);
  ASSERT_NE(head, std::string::npos)
      << "CONTRIBUTING.md has no table of implementations: "
      << implementation_table_head;
  std::vector<std::string> rows;
  for (const std::string &line : lines_of(
           contributing.substr(head, contributing.find("\n\n", head) - head))) {
    if (!line.starts_with("| `")) continue;
    // The columns of the list; the rest says what the implementation does.
    std::size_t bar = 0;
    for (int column = 0; column < 5 && bar != std::string::npos; ++column)
      bar = line.find('|', bar + 1);
    rows.push_back(line.substr(0, bar + 1));
  }
  std::vector<std::string> listed;
  for (const listed_implementation &row : listed_implementations())
    listed.push_back("| `" + row.name + "` | " + row.machine + " | `" +
                     row.unit + ".cpp` | " + as_cells(row.needs) + " | " +
                     as_cells(row.flags) + " |");
  ASSERT_GE(listed.size(), 2U);
  EXPECT_EQ(rows, listed)
      << "CONTRIBUTING.md's table of implementations, beside "
         "src/pair_loops/implementations.txt";
}

// The docs name the implementations in that table alone: elsewhere a paragraph
// names at most two (the README's table of counts shows the programs it
// counts), and every forced implementation they give (PAIR_LOOPS=...,
// program-...) is one of them.
TEST(docs, they_list_the_implementations_once) {
  std::set<std::string> known;
  for (const listed_implementation &row : listed_implementations())
    known.insert(row.name);
  ASSERT_GE(known.size(), 2U);
  for (const char *doc : {"README.md", "CONTRIBUTING.md", "bench/README.md",
                          "Makefile", "program.1", "src/README.md"}) {
    const std::string text = source_file(doc);
    ASSERT_FALSE(text.empty()) << doc;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\n\n", at);
      if (end == std::string::npos) end = text.size();
      const std::string paragraph = text.substr(at, end - at);
      at = end + 2;
      if (paragraph.starts_with(implementation_table_head) ||
          paragraph.starts_with("| input |"))
        continue;
      std::vector<std::string> named;
      for (const std::string &implementation : known)
        if (std::regex_search(paragraph,
                              std::regex("\\b" + implementation + "\\b")))
          named.push_back(implementation);
      EXPECT_LE(named.size(), 2U)
          << doc << ": a paragraph lists the implementations " << named[0]
          << ", " << named[1] << ", " << named[2]
          << "...: refer to the table of implementations in CONTRIBUTING.md "
             "instead:\n"
          << paragraph;
    }
    for (const std::string &forced :
         all_of(text, R"((?:PAIR_LOOPS=|program-)([a-z0-9]+)\b)")) {
      if (forced != "unconfined" && forced != "counted" &&
          forced != "implementations" && forced != "narrowed" &&
          forced != "test" && forced != "unit") {
        EXPECT_TRUE(known.contains(forced))
            << doc << " names an implementation " << forced
            << " that is no implementation";
      }
    }
  }
}

// The rooms of src/ (a file's name without its extension) include one
// another without a loop, as src/README.md says.
TEST(docs, the_rooms_include_one_another_without_a_loop) {
  std::map<std::string, std::set<std::string>> includes;
  for (const auto &entry : std::filesystem::directory_iterator(
           std::filesystem::path(PROGRAM_SOURCE_DIR) / "src")) {
    const std::string file = entry.path().filename().string();
    if (!file.ends_with(".cpp") && !file.ends_with(".h")) continue;
    std::set<std::string> &below = includes[entry.path().stem().string()];
    for (const std::string &included :
         all_of(source_file("src/" + file), "#include \"([a-z_]+)\\.h\""))
      if (included != entry.path().stem().string()) below.insert(included);
  }
  ASSERT_TRUE(includes.contains("input"));
  EXPECT_FALSE(includes["output"].contains("input"));
  // Depth first: a room met again while its own includes are being walked
  // closes a loop.
  std::map<std::string, int> state;  // 1 walking, 2 done
  std::vector<std::string> path;
  const std::function<void(const std::string &)> walk =
      [&](const std::string &room) {
        if (state[room] == 2) return;
        path.push_back(room);
        if (state[room] == 1) {
          std::string loop;
          for (const std::string &step : path) loop += step + " ";
          ADD_FAILURE() << "src/ includes in a loop: " << loop;
        } else {
          state[room] = 1;
          for (const std::string &below : includes[room]) walk(below);
          state[room] = 2;
        }
        path.pop_back();
      };
  for (const auto &[room, below] : includes) walk(room);
}

}  // namespace
