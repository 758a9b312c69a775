/*
 * Checks how ParseCommandLine turns a list of words into a run, a request for help or the version,
 * or a usage error. Most of the command lines stand in tables whose rows hold the words and the
 * expected outcome; a loop parses each row and compares the result, naming the row's words when it
 * differs. The option sets the first table expects are built ahead of it, some copied from others,
 * so the order of those statements matters. The checks look at the returned CommandLine alone.
 */
#include "board/options.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

// Puts each word in brackets so that a failure message shows where words begin and end: "MY" and
// "SETUP.CFG" give "[MY][SETUP.CFG]", a single word of two blanks gives "[  ]", and an empty
// command line gives no text at all.
std::string Shown(const std::vector<std::string>& arguments) {
  std::string shown;
  for (const std::string& a : arguments) shown += "[" + a + "]";
  return shown;
}

TEST(OptionsTest, OptionsUpToTheFirstOtherWordOrDoubleDash) {
  // The rows below fill these members by position, so a new member belongs at the end or every row
  // must change.
  struct Case {
    std::vector<std::string> arguments;
    Options options;
    std::vector<std::string> setupWords;
  };
  // The base of the sets copied from it below. The flag has to be set before the first copy is
  // taken, or the copies would expect a run without --batch.
  Options batch;
  batch.batch = true;
  Options everything = batch;
  everything.download = true;
  // Lower case on purpose: the parser hands the category on as typed, unlike the --ext list.
  everything.category = "utl";
  everything.logFile = "/var/log/taglis.log";
  everything.diz = true;
  Options dry = batch;
  dry.dryRun = true;
  Options diz;
  diz.diz = true;
  Options logged;
  // The value starts after the first "=" and may hold more of them, so "--log=a=b" names the file
  // "a=b".
  logged.logFile = "a=b";
  Options check;
  check.check = true;
  Options extensions;
  // The row gives "zip,ARJ,7z,*": the items come back upper-cased, in the order typed, and "*" is
  // taken like any other item.
  extensions.extensions = std::vector<std::string>{"ZIP", "ARJ", "7Z", "*"};
  Options noLimit;
  noLimit.noLimit = true;
  Options batchJson = batch;
  batchJson.json = true;
  Options batchMove = batch;
  batchMove.move = true;
  Options batchSame = batch;
  batchSame.sameContent = true;
  Options checkJson = check;
  checkJson.json = true;
  Options batchExtensions = batch;
  batchExtensions.extensions = std::vector<std::string>{"LZH"};
  // Copied from the dry run set, itself a copy of the batch set, so three flags are expected:
  // batch, dryRun and test.
  Options tested = dry;
  tested.test = true;
  // The first "--" ends the options and is dropped, so in "--batch -- --batch" the second --batch
  // is a setup word. A leading "./" also keeps a name from being read as an option. "--help extra"
  // and "-h x" are plain setup words because help counts only when it stands alone, and "-1.CFG"
  // passes because a word stands before it.
  const Case cases[] = {
      {{}, {}, {}},
      {{"SETUP.CFG"}, {}, {"SETUP.CFG"}},
      {{"MY", "SETUP.CFG"}, {}, {"MY", "SETUP.CFG"}},
      {{"./--x"}, {}, {"./--x"}},
      {{"-h", "x"}, {}, {"-h", "x"}},
      {{"./-V"}, {}, {"./-V"}},
      {{"-"}, {}, {"-"}},
      {{"--", "-V"}, {}, {"-V"}},
      {{"MY", "-1.CFG"}, {}, {"MY", "-1.CFG"}},
      {{"--help", "extra"}, {}, {"--help", "extra"}},
      {{"--version", "extra"}, {}, {"--version", "extra"}},
      {{"--", "--x"}, {}, {"--x"}},
      {{"--batch", "B.CFG"}, batch, {"B.CFG"}},
      {{"--batch", "--", "--batch"}, batch, {"--batch"}},
      {{"--batch", "--", "-n", "B.CFG", "--download"}, batch, {"-n", "B.CFG", "--download"}},
      {{"--batch", "--download", "--category=utl", "--log=/var/log/taglis.log", "--diz", "B.CFG"},
       everything, {"B.CFG"}},
      {{"--dry-run", "--batch", "B.CFG"}, dry, {"B.CFG"}},
      {{"--diz"}, diz, {}},
      {{"--log=a=b"}, logged, {}},
      {{"--check", "B.CFG"}, check, {"B.CFG"}},
      {{"--ext=zip,ARJ,7z,*"}, extensions, {}},
      {{"--batch", "--ext=lzh", "B.CFG"}, batchExtensions, {"B.CFG"}},
      {{"--no-limit", "B.CFG"}, noLimit, {"B.CFG"}},
      {{"--batch", "--json", "B.CFG"}, batchJson, {"B.CFG"}},
      {{"--json", "--check", "B.CFG"}, checkJson, {"B.CFG"}},
      {{"--batch", "--move", "B.CFG"}, batchMove, {"B.CFG"}},
      {{"--batch", "--same-content", "B.CFG"}, batchSame, {"B.CFG"}},
      {{"--batch", "--test", "--dry-run", "B.CFG"}, tested, {"B.CFG"}},
  };
  for (const Case& c : cases) {
    CommandLine command = ParseCommandLine(c.arguments);
    // EXPECT rather than ASSERT, so one bad row does not hide the rows after it; the parser's own
    // error text tells why a row was refused.
    EXPECT_EQ(command.kind, CommandKind::Run) << Shown(c.arguments) << ": " << command.error;
    // The defaulted comparison covers each field of Options, so an option that sets a second field
    // by mistake fails its row too.
    EXPECT_EQ(command.options, c.options) << Shown(c.arguments);
    EXPECT_EQ(command.setupWords, c.setupWords) << Shown(c.arguments);
  }
}

TEST(OptionsTest, InfoRequestsOnlyAsTheWholeCommandLine) {
  EXPECT_EQ(ParseCommandLine({"--help"}).kind, CommandKind::Help);
  EXPECT_EQ(ParseCommandLine({"-h"}).kind, CommandKind::Help);
  EXPECT_EQ(ParseCommandLine({"--version"}).kind, CommandKind::Version);
  // Names are matched with their letter case, so this is an unknown option and not a request for
  // help.
  EXPECT_EQ(ParseCommandLine({"--HELP"}).kind, CommandKind::UsageError);
}

TEST(OptionsTest, UsageErrorsSayWhy) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // Where a line breaks several rules, the row also fixes which message wins: "--check --test"
  // reports the rule of --check, not that --test needs --batch. An empty item quotes the whole
  // list, while a dot or a blank quotes just the item at fault, " ARJ" from "ZIP, ARJ". Duplicates
  // are found after upper-casing, so "ZIP,arj,zip" names ZIP twice. The byte literals are split
  // before "2J" because a hex escape would otherwise take the 2 as one more digit.
  const Case cases[] = {
      {{"--bogus", "B.CFG"}, "unknown option --bogus"},
      {{"--bat", "B.CFG"}, "unknown option --bat"},
      {{"--BATCH", "B.CFG"}, "unknown option --BATCH"},
      // Its bytes are shown, never acted on: C1 raw and in UTF-8, OSC, a line feed.
      {{"--x\x9B" "2J\xC2\x9B" "2J\x1B]0;T\x07\n", "B.CFG"}, "unknown option --x\\x9B2J\\xC2\\x9B2J\\x1B]0;T\\x07\\x0A"},
      {{"--caf\xC3\xA9", "B.CFG"}, "unknown option --caf\xC3\xA9"},
      {{"--batch"}, "--batch needs a setup file name"},
      {{"--batch", "--", "  "}, "--batch needs a setup file name"},
      {{"--batch", "--batch", "B.CFG"}, "--batch is given twice"},
      {{"--batch=1", "B.CFG"}, "--batch takes no value"},
      {{"--batch", "--category", "B.CFG"}, "--category needs a value: --category=VALUE"},
      {{"--batch", "--category=", "B.CFG"}, "--category needs a value: --category=VALUE"},
      {{"--log", "B.CFG"}, "--log needs a value: --log=VALUE"},
      {{"--download", "B.CFG"}, "--download needs --batch"},
      {{"--category=UTL", "B.CFG"}, "--category needs --batch"},
      {{"--dry-run", "B.CFG"}, "--dry-run needs --batch"},
      {{"--test", "B.CFG"}, "--test needs --batch"},
      {{"--check", "--test", "B.CFG"}, "--check takes no other option but --json"},
      {{"--batch", "--dry-run", "--log=L", "B.CFG"}, "--log does not go with --dry-run, which writes nothing"},
      {{"--check"}, "--check needs a setup file name"},
      {{"--check", "--batch", "B.CFG"}, "--check takes no other option but --json"},
      {{"--check", "--diz", "B.CFG"}, "--check takes no other option but --json"},
      {{"--batch", "--help", "B.CFG"}, "--help goes alone on the command line"},
      {{"--ext=", "B.CFG"}, "--ext needs a value: --ext=VALUE"},
      // The list as given is quoted, never an example that reads like it.
      {{"--ext=ZIP,,ARJ", "B.CFG"}, "--ext has an empty item: \"ZIP,,ARJ\""},
      {{"--ext=ZIP,", "B.CFG"}, "--ext has an empty item: \"ZIP,\""},
      {{"--ext=,ZIP", "B.CFG"}, "--ext has an empty item: \",ZIP\""},
      {{"--ext=.ZIP", "B.CFG"}, "--ext takes an extension without its dot: \".ZIP\" (ZIP)"},
      {{"--ext=ARJ,.zip", "B.CFG"}, "--ext takes an extension without its dot: \".zip\" (zip)"},
      {{"--ext=ZIP.", "B.CFG"}, "--ext takes an extension without its dot: \"ZIP.\" (ZIP)"},
      {{"--ext=.", "B.CFG"}, "--ext takes extensions, not a dot alone: \".\""},
      {{"--ext=..", "B.CFG"}, "--ext takes extensions, not a dot alone: \"..\""},
      {{"--ext=TAR.GZ", "B.CFG"}, "--ext takes an extension without a dot: \"TAR.GZ\""},
      {{"--ext= ZIP", "B.CFG"}, "--ext takes an extension without blanks: \" ZIP\""},
      {{"--ext=ZIP, ARJ", "B.CFG"}, "--ext takes an extension without blanks: \" ARJ\""},
      {{"--ext=Z\tIP", "B.CFG"}, "--ext takes an extension without blanks: \"Z\\x09IP\""},
      {{"--ext= ", "B.CFG"}, "--ext takes an extension without blanks: \" \""},
      {{"--ext=ZIP,arj,zip", "B.CFG"}, "--ext names ZIP twice"},
      {{"--ext=..\\ZIP", "B.CFG"}, "--ext takes extensions, not paths: ..\\ZIP"},
      {{"--ext=ZIP", "--ext=ARJ", "B.CFG"}, "--ext is given twice"},
      {{"--check", "--ext=ZIP", "B.CFG"}, "--check takes no other option but --json"},
      {{"--check", "--no-limit", "B.CFG"}, "--check takes no other option but --json"},
      {{"--json", "B.CFG"}, "--json needs --batch or --check"},
      {{"--move", "B.CFG"}, "--move needs --batch"},
      {{"--same-content", "B.CFG"}, "--same-content needs --batch"},
      {{"--check", "--same-content", "B.CFG"}, "--check takes no other option but --json"},
      {{"--check", "--move", "B.CFG"}, "--check takes no other option but --json"},
      {{"--check", "--json", "--move", "B.CFG"}, "--check takes no other option but --json"},
      {{"--batch", "--move", "--download", "B.CFG"},
       "--move does not go with --download: it moves uploads into the download directory"},
      {{"--batch", "--no-limit", "B.CFG"}, "--no-limit is for the interactive run; the batch run has no limit"},
      {{"--reject=R", "B.CFG"}, "--reject needs --batch"},
      {{"--batch", "--reject", "B.CFG"}, "--reject needs a value: --reject=VALUE"},
      {{"--batch", "--download", "--reject=R", "B.CFG"},
       "--reject does not go with --download: it sets uploads aside"},
      {{"--check", "--reject=R", "B.CFG"}, "--check takes no other option but --json"},
      // A single-dash word where the setup file name would start.
      {{"-x"}, "unknown option -x"},
      {{"-V"}, "unknown option -V"},
      {{"-batch", "B.CFG"}, "unknown option -batch"},
      {{"-x=1", "B.CFG"}, "unknown option -x"},
      {{"--batch", "-n", "TAGLIS.CFG"}, "unknown option -n"},
      {{"--batch", "-h", "B.CFG"}, "-h goes alone on the command line"},
      // An option word inside the setup file name.
      {{"TAGLIS.CFG", "--batch"}, "options go before the setup file name"},
      {{"--batch", "B.CFG", "--download"}, "options go before the setup file name"},
      {{"MY", "SETUP.CFG", "--check"}, "options go before the setup file name"},
      {{"B.CFG", "--log=L"}, "options go before the setup file name"},
      {{"B.CFG", "--category"}, "options go before the setup file name"},
      {{"B.CFG", "--help"}, "options go before the setup file name"},
      {{"B.CFG", "--version"}, "options go before the setup file name"},
      {{"B.CFG", "-h"}, "options go before the setup file name"},
      {{"B.CFG", "--"}, "options go before the setup file name"},
      {{"MY", "SETUP.CFG", "--bogus"}, "options go before the setup file name"},
      {{"--help", "extra", "--diz"}, "options go before the setup file name"},
      {{"-h", "x", "--batch"}, "options go before the setup file name"},
  };
  for (const Case& c : cases) {
    CommandLine command = ParseCommandLine(c.arguments);
    EXPECT_EQ(command.kind, CommandKind::UsageError) << Shown(c.arguments);
    // Compares the full text, not the pointer, since one side is a std::string. Rewording a
    // message in the parser or its option rows means changing the rows here as well.
    EXPECT_EQ(command.error, c.error) << Shown(c.arguments);
  }
}

}  // namespace
}  // namespace taglis

namespace taglis {
namespace {

TEST(OptionsTest, ScanTakesAProgramForTheBatchAndTheInteractiveRunButNotTheCheck) {
  // The first list spells out its type because a bare braced list gives the loop nothing to deduce
  // from; the second then takes the same type.
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--batch", "--scan=/usr/bin/clamdscan", "B.CFG"}, {"--scan=clamscan", "B.CFG"}}) {
    CommandLine command = ParseCommandLine(words);
    // Stops the test here, since the options of a refused command line say nothing about --scan.
    ASSERT_EQ(command.kind, CommandKind::Run) << command.error;
    // The setup file name is last in both lists, so the word before it is the --scan option
    // whatever precedes it. "--scan=" is 7 characters long, so substr(7) leaves the value,
    // "clamscan" in the second list. An unset option would compare unequal and fail.
    EXPECT_EQ(command.options.scanProgram, words[words.size() - 2].substr(7));
  }
  EXPECT_EQ(ParseCommandLine({"--check", "--scan=clamscan", "B.CFG"}).error,
            "--check takes no other option but --json");
  EXPECT_EQ(ParseCommandLine({"--batch", "--scan", "B.CFG"}).error, "--scan needs a value: --scan=VALUE");
}

}  // namespace
}  // namespace taglis
