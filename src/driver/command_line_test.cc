/*
 * Pins down which argument lists count as a request for help or version, and the words that come
 * back. The texts are caught in string streams or taken straight from the functions that build
 * them, so no process has to be started. Wording that users and scripts may rely on is spelled out
 * here, apart from the version itself.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace taglis {
namespace {

TEST(CommandLineTest, InfoRequestsOnlyWhenTheWholeCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    bool handled;
  };
  // Near misses matter most here: other letter case, a trailing blank, a single dash or a second
  // argument each turn a request into a non-request. {} is no argument at all, {""} is one empty
  // argument.
  const Case cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"--version"}, true},
      {{}, false},
      {{"SETUP.CFG"}, false},
      {{"./-x"}, false},
      {{"-x"}, false},
      {{"--help", "extra"}, false},
      {{"extra", "--version"}, false},
      {{"--HELP"}, false},
      {{"--help "}, false},
      {{"-help"}, false},
      {{""}, false},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    std::string shown;
    // Brackets keep look-alikes apart in a failure message: "--help " shows as [--help ], and {""}
    // as [] where {} shows nothing.
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(HandleInfoRequest(c.arguments, out), c.handled) << shown;
    if (!c.handled) {
      EXPECT_EQ(out.str(), "") << shown;
    }
  }
}

// A usage error gives its reason and where to read more, not the whole help.
TEST(CommandLineTest, UsageErrorIsTheReasonAndAPointerToTheHelp) {
  EXPECT_EQ(UsageErrorText("unknown option -V"),
            "taglis: unknown option -V\nTry 'taglis --help' for more information.\n");
}

TEST(CommandLineTest, VersionIsOneLine) {
  std::ostringstream out;
  ASSERT_TRUE(HandleInfoRequest({"--version"}, out));
  // The version is taken from the same TAGLIS_VERSION, so raising it needs no change here.
  EXPECT_EQ(out.str(), std::string("taglis (TAGLIS 2.0c for Linux) ") + TAGLIS_VERSION + "\n");
}

TEST(CommandLineTest, HelpAndShortFormGiveTheUsage) {
  std::ostringstream help;
  std::ostringstream shortForm;
  ASSERT_TRUE(HandleInfoRequest({"--help"}, help));
  ASSERT_TRUE(HandleInfoRequest({"-h"}, shortForm));
  EXPECT_EQ(help.str(), shortForm.str());
  EXPECT_EQ(help.str(), UsageText());
}

TEST(CommandLineTest, UsageNamesTheCommandTheStatusesAndTheManual) {
  const std::string usage = UsageText();
  for (const char* fact : {"taglis [OPTION]... [SETUP-FILE]", "0 normal end", "64 usage error", "1 fatal report", "2 break key",
                           "3 stopped for too many category codes", "128+N stopped by signal N",
                           "TAGLIS_DRIVE_X", "man taglis"}) {
    EXPECT_NE(usage.find(fact), std::string::npos) << fact;
  }
  // Every line fits an 80-column terminal.
  std::istringstream lines(usage);
  // getline drops the line end, so 79 counts only the characters shown.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace taglis
