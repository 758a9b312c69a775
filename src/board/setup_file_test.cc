/*
 * Checks how a setup is obtained from a command tail or a typed name, written as ten lines and
 * read back, using scripted keys, a fake screen and temporary directories. The fixture points one
 * TextFiles at a file system that a test can swap, so the same setup calls run against the real
 * disk, against injected faults or against a file that refuses reading. Fatal errors are turned
 * into their message text and compared as strings. A test that swaps in a local file system puts
 * the real one back before it ends, because the shared TextFiles keeps a pointer to it.
 */
#include "board/setup_file.h"

#include <fcntl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "platform/file_system.h"
#include "test_support.h"
#include "support/fault_injecting_file_system.h"

namespace taglis {
namespace {

using testing::FakeConsole;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(CommandTailTest, JoinedTrimmedInFrontAndUpperCased) {
  struct Case {
    std::vector<std::string> arguments;
    std::string tail;
  };
  // The arguments are joined before blanks are dropped: "" and "my.cfg" give " my.cfg", whose
  // first blank then goes. Blanks at the end stay, so "name  " keeps both.
  const Case cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"   "}, ""},
      {{"setup.cfg"}, "SETUP.CFG"},
      {{"  my.cfg"}, "MY.CFG"},
      {{"", "my.cfg"}, "MY.CFG"},
      {{"name  "}, "NAME  "},
      {{"two", "words"}, "TWO WORDS"},
      {{"c:\\rbbs\\Setup.Cfg"}, "C:\\RBBS\\SETUP.CFG"},
      {{"\x84t\xe9.cfg"}, "\x84T\xe9.CFG"},  // bytes above 127 are not letters
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTail(c.arguments), c.tail) << c.tail;
}

TEST(SetupLineTextTest, QuotedOnlyWhenABareLineWouldNotReadBack) {
  struct Case {
    std::string value, line;
  };
  // A comma or a blank at either end calls for quotes. Quotes inside a value do not, so say "hi"
  // stays bare, and so does an empty value.
  const Case cases[] = {
      {"", ""},
      {"C:\\RBBS\\MASTER.LST", "C:\\RBBS\\MASTER.LST"},
      {"two words", "two words"},
      {"a,b", "\"a,b\""},
      {",", "\",\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"say \"hi\"", "say \"hi\""},
  };
  for (const Case& c : cases) EXPECT_EQ(SetupLineText(c.value), c.line) << c.value;
}

// Ten answers typed in order, each ended with Enter.
std::string Typed(const std::vector<std::string>& answers) {
  std::string typed;
  for (const std::string& answer : answers) typed += answer + "\r";
  return typed;
}

// Holds the file system, the file table and a scratch directory for each test. Use() stores a bare
// pointer, so the system passed in must outlive the file calls made after it.
class SetupFileTest : public ::testing::Test {
 protected:
  SetupFileTest() { Use(fs); }
  void Use(FileSystem& system) {
    files.fs = &system;
    // Each environment lookup comes back empty, so the mapping of DOS paths cannot depend on the
    // machine the tests run on.
    files.env = [](const std::string&) { return std::optional<std::string>(); };
  }
  // The message the call ends with, or "" when it returns.
  template <typename Call>
  static std::string MessageOf(Call call) {
    // Other exception types pass through and fail the test. A FatalError with an empty message
    // would look the same as a normal return.
    try {
      call();
    } catch (const FatalError& error) {
      return error.message;
    }
    return "";
  }

  // Declared before files, so it is destroyed after it and the pointer in files stays valid during
  // teardown.
  RealFileSystem fs;
  TextFiles files;
  TempDir dir;
};

// Typed in lower case on purpose, so that upper-casing shows in the results. The eighth answer,
// the batch description, is the text value that must keep its case.
const std::vector<std::string> kAnswers = {
    "46", "c:\\rbbs\\master.lst", "c:\\rbbs\\upload.lst", "1", "c:dir.cat", "c:\\dl\\", "c:\\up\\",
    "Uploaded by a user", "ut", "zip"};

TEST_F(SetupFileTest, TenQuestionsOneUnderTheOther) {
  FakeConsole fake(Typed(kAnswers));
  std::string path = dir / "setup.cfg";
  taglis::Setup setup = CreateSetupFile(fake.console, files, path);

  // The message is placed at row 3, column 5, which gives its four blanks. After one empty line
  // the ten questions fill rows 5 to 14, leaving the cursor at the start of row 15.
  const std::string rows[] = {
      "TAGLIS 2.0c",
      "",
      "    Could not find configuration file. Creating new configuration.",
      "",
      "Maximum length of descriptions allowed in CONFIG? 46",
      "Full path and name of your master FMS files listing: c:\\rbbs\\master.lst",
      "Full path and name of your uploaded files listing: c:\\rbbs\\upload.lst",
      "Enter 0 for Batch mode operation or 1 for Manual: 1",
      "Path and name of FMS category definition file (i.e. C:\\RBBS\\DIR.CAT):c:dir.cat",
      "Full path to download directory (end with \\): c:\\dl\\",
      "Full path to upload directory (end with \\): c:\\up\\",
      "0 to 35 char. description for Batch mode: Uploaded by a user",
      "Default category to use in Batch mode: ut",
      "Default extension for file scans: zip",
      "",
  };
  for (int r = 1; r <= 15; ++r) EXPECT_EQ(fake.Text(r), rows[r - 1]) << "row " << r;
  EXPECT_EQ(fake.console.screen.row, 15);
  EXPECT_EQ(fake.console.screen.column, 1);

  // The number is written with a blank on each side, and reading it back ignores them. The text
  // lines hold the upper-cased values, although the screen still shows them as typed.
  EXPECT_EQ(ReadFile(path),
            " 46 \r\nC:\\RBBS\\MASTER.LST\r\nC:\\RBBS\\UPLOAD.LST\r\n1\r\nC:DIR.CAT\r\nC:\\DL\\\r\nC:\\UP\\\r\n"
            "Uploaded by a user\r\nUT\r\nZIP\r\n");
  taglis::Setup expected{46, "C:\\RBBS\\MASTER.LST", "C:\\RBBS\\UPLOAD.LST", "1", "C:DIR.CAT", "C:\\DL\\", "C:\\UP\\",
                 "Uploaded by a user", "UT", "ZIP"};
  EXPECT_EQ(setup, expected);
  EXPECT_EQ(fake.keys.remaining(), 0u);
}

TEST_F(SetupFileTest, ANonNumberIsRefusedAndAskedAgain) {
  std::vector<std::string> answers = kAnswers;
  answers.insert(answers.begin(), "abc");
  FakeConsole fake(Typed(answers));
  taglis::Setup setup = CreateSetupFile(fake.console, files, dir / "setup.cfg");
  EXPECT_EQ(setup.maxDescriptionLength, 46);
  // One refusal uses three rows: the question with its answer, an empty row and the refusal
  // message. The repeated question therefore lands on row 5 + 3 = 8.
  EXPECT_EQ(fake.Text(5), "Maximum length of descriptions allowed in CONFIG? abc");
  EXPECT_EQ(fake.Text(6), "");
  EXPECT_EQ(fake.Text(7), "Redo from start");
  EXPECT_EQ(fake.Text(8), "Maximum length of descriptions allowed in CONFIG? 46");
  EXPECT_EQ(fake.Text(9), "Full path and name of your master FMS files listing: c:\\rbbs\\master.lst");
}

TEST_F(SetupFileTest, TheQuestionsScrollAtTheFootOfTheScreen) {
  // Nine refusals take 27 rows, so the questions run past row 24.
  std::vector<std::string> answers = kAnswers;
  answers.insert(answers.begin(), 9, "abc");
  FakeConsole fake(Typed(answers));
  CreateSetupFile(fake.console, files, dir / "setup.cfg");
  // 37 lines were written from row 5: the screen moved up by 18 rows.
  EXPECT_EQ(fake.Text(1), "Redo from start");
  // Without scrolling, the ninth refused question would stand on row 5 + 8 * 3 = 29; 18 rows up is
  // row 11. The accepted answer follows from row 32 to row 14.
  EXPECT_EQ(fake.Text(11), "Maximum length of descriptions allowed in CONFIG? abc");
  EXPECT_EQ(fake.Text(12), "");
  EXPECT_EQ(fake.Text(13), "Redo from start");
  EXPECT_EQ(fake.Text(14), "Maximum length of descriptions allowed in CONFIG? 46");
  EXPECT_EQ(fake.Text(15), "Full path and name of your master FMS files listing: c:\\rbbs\\master.lst");
  EXPECT_EQ(fake.Text(23), "Default extension for file scans: zip");
  EXPECT_EQ(fake.Text(24), "");
  EXPECT_EQ(fake.console.screen.row, 24);
}

TEST_F(SetupFileTest, WrittenValuesReadBack) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    taglis::Setup expected;
  };
  // Typed quotes are stripped by the prompt and put back in the file where the value needs them:
  // "x,y" becomes X,Y in memory and is quoted again on its line. Without quotes, blanks at the
  // ends are trimmed. An empty number counts as 0, and 45.5 rounds to 46.
  const Case cases[] = {
      {"plain", kAnswers,
       {46, "C:\\RBBS\\MASTER.LST", "C:\\RBBS\\UPLOAD.LST", "1", "C:DIR.CAT", "C:\\DL\\", "C:\\UP\\",
        "Uploaded by a user", "UT", "ZIP"}},
      {"empty answers", {"", "", "", "", "", "", "", "", "", ""}, {0, "", "", "", "", "", "", "", "", ""}},
      {"lower case", {"40", "m.lst", "u.lst", "x", "d.cat", "dl/", "up/", "lower case", "abc", "txt"},
       {40, "M.LST", "U.LST", "X", "D.CAT", "DL/", "UP/", "lower case", "ABC", "TXT"}},
      {"quoted without need", {"-5", "\"m.lst\"", "\"u.lst", "0", "c.cat", "d", "u", "\"quoted\"", "\"a\"", "b"},
       {-5, "M.LST", "U.LST", "0", "C.CAT", "D", "U", "quoted", "A", "B"}},
      {"with commas",
       {"45.5", "\"c:\\a,b\\m.lst\"", "u", "1", "\",\"", "d", "u", "\"one, two, three\"", "\"x,y\"", "\"z,\""},
       {46, "C:\\A,B\\M.LST", "U", "1", ",", "D", "U", "one, two, three", "X,Y", "Z,"}},
      {"blanks at the ends", {"  7  ", "\"  lead\"", "\"trail  \"", "\" 1 \"", "  bare  ", "d", "u",
                              "\"  both  \"", "\" c\"", "\"e \""},
       {7, "  LEAD", "TRAIL  ", " 1 ", "BARE", "D", "U", "  both  ", " C", "E "}},
  };
  for (const Case& c : cases) {
    FakeConsole fake(Typed(c.answers));
    std::string path = dir / "setup.cfg";
    taglis::Setup created = CreateSetupFile(fake.console, files, path);
    EXPECT_EQ(created, c.expected) << c.what;
    // The setup returned after creation and the one read from disk must agree, or the first run
    // would behave differently from later ones. The cases share one path, so from the second case
    // on an existing file is overwritten.
    EXPECT_EQ(ReadSetupFile(files, path), c.expected) << c.what << "\n" << ReadFile(path);
  }
}

TEST_F(SetupFileTest, EditedFilesAreReadAsTheyStand) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // "" when it reads
    taglis::Setup expected;
  };
  // The last line, ext with its CR LF, is five characters long. Cutting two characters drops just
  // the line end, which still reads; cutting five drops the tenth value, and the read then runs
  // past the end.
  const std::string nineTexts = "m\r\nu\r\n1\r\nc\r\nd\r\nu\r\nb\r\ncat\r\next\r\n";
  const Case cases[] = {
      {"as written", " 46 \r\n" + nineTexts, "", {46, "m", "u", "1", "c", "d", "u", "b", "cat", "ext"}},
      {"no final CR LF", "46\r\n" + nineTexts.substr(0, nineTexts.size() - 2), "",
       {46, "m", "u", "1", "c", "d", "u", "b", "cat", "ext"}},
      {"lower case is kept", "40\r\nc:\\rbbs\\m.lst\r\nu\r\n1\r\nc\r\nd\r\nu\r\nDesc\r\nut\r\nzip\r\n", "",
       {40, "c:\\rbbs\\m.lst", "u", "1", "c", "d", "u", "Desc", "ut", "zip"}},
      {"quoted with a comma", "46\r\n\"c:\\a,b.lst\"\r\nu\r\n1\r\nc\r\nd\r\nu\r\n\"x, y\"\r\ncat\r\next\r\n", "",
       {46, "c:\\a,b.lst", "u", "1", "c", "d", "u", "x, y", "cat", "ext"}},
      {"letters only in line 1", "abc\r\n" + nineTexts, "", {0, "m", "u", "1", "c", "d", "u", "b", "cat", "ext"}},
      {"anything after the tenth value is ignored", "46\r\n" + nineTexts + "more\r\n", "",
       {46, "m", "u", "1", "c", "d", "u", "b", "cat", "ext"}},
      {"nine lines", "46\r\n" + nineTexts.substr(0, nineTexts.size() - 5), "Input past end of file", {}},
      {"empty file", "", "Input past end of file", {}},
      {"40000", "40000\r\n" + nineTexts, "Overflow", {}},
      {"-32769", "-32769\r\n" + nineTexts, "Overflow", {}},
  };
  for (const Case& c : cases) {
    std::string path = dir / "edited.cfg";
    WriteFile(path, c.bytes);
    taglis::Setup setup;
    EXPECT_EQ(MessageOf([&] { setup = ReadSetupFile(files, path); }), c.message) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(setup, c.expected) << c.what;
    }
    // A read that fails throws before ReadSetupFile reaches its CloseFile, so the file is still
    // open here and must be closed before the next case rewrites the same path.
    CloseAllFiles(files);
  }
}

TEST_F(SetupFileTest, CreationFailures) {
  struct Case {
    std::string name, message;
  };
  const Case cases[] = {
      {"", "Bad file name or number"},
      {dir / "nodir/setup.cfg", "Path not found"},
  };
  for (const Case& c : cases) {
    FakeConsole fake(Typed(kAnswers));
    EXPECT_EQ(MessageOf([&] { CreateSetupFile(fake.console, files, c.name); }), c.message) << c.name;
    // CreateSetupFile opens the file after the tenth answer, so even a name that cannot be opened
    // uses up the typed keys.
    EXPECT_EQ(fake.keys.remaining(), 0u);  // every question was asked first
    CloseAllFiles(files);
  }
}

// A write failing anywhere leaves no half-written setup file that the next
// run would read; a file that was there before is not removed.
TEST_F(SetupFileTest, APartialFileIsRemovedWhenThisRunCreatedIt) {
  for (bool existedBefore : {false, true}) {
    // A run without a fault counts the file system calls of one creation; the loop below then
    // fails call 1, call 2 and so on up to that count. On the second pass count.cfg is left from
    // the first, so that count is taken over an existing file too.
    FaultInjectingFileSystem counting(fs);
    Use(counting);
    {
      FakeConsole fake(Typed(kAnswers));
      CreateSetupFile(fake.console, files, dir / "count.cfg");
    }
    long calls = counting.calls();
    int failures = 0;
    for (long k = 1; k <= calls; ++k) {
      // A fresh directory for each k keeps a file left by one run from changing what the next run
      // finds.
      TempDir run;
      std::string path = run / "setup.cfg";
      if (existedBefore) WriteFile(path, "old");
      FaultInjectingFileSystem faulty(fs);
      faulty.FailAt(k, ENOSPC);
      Use(faulty);
      FakeConsole fake(Typed(kAnswers));
      std::string message = MessageOf([&] { CreateSetupFile(fake.console, files, path); });
      CloseAllFiles(files);
      // Some failed calls do not end the creation. The file must then be complete: 105 bytes is
      // the length of the ten lines that kAnswers produces, line ends included.
      if (message.empty()) {
        EXPECT_EQ(ReadFile(path).size(), 105u) << "call " << k;
        continue;
      }
      ++failures;
      // A file created by the failed run must be gone, while one that was there before must still
      // exist. Just its presence is compared here, not its content.
      EXPECT_EQ(std::filesystem::exists(path), existedBefore) << "call " << k << ": " << message;
    }
    // Guards against a loop that passes because hardly any injected fault reached the creation.
    EXPECT_GE(failures, 5) << "of " << calls << " calls";
  }
  // The counting and faulty systems are gone by now, so files must point at the fixture's own
  // system again.
  Use(fs);
}

TEST_F(SetupFileTest, NameFromTheCommandTailOrAsked) {
  FakeConsole given("unused\r");
  EXPECT_EQ(GetSetupFileName(given.console, "TAGLIS.CFG"), "TAGLIS.CFG");
  // All seven keys of "unused" and Enter remain, which shows that a given command tail suppresses
  // the prompt.
  EXPECT_EQ(given.keys.remaining(), 7u);

  FakeConsole asked("my.Cfg\r");
  Locate(asked.console, 5, 5);
  // A typed name keeps its case, unlike one from the command line, which CommandTail upper-cases.
  EXPECT_EQ(GetSetupFileName(asked.console, ""), "my.Cfg");
  EXPECT_EQ(asked.Text(5), "    What name to use for setup file? my.Cfg");

  FakeConsole empty("\r");
  Locate(empty.console, 5, 5);
  // An empty answer is accepted and returned as it is; the prompt does not repeat.
  EXPECT_EQ(GetSetupFileName(empty.console, ""), "");
}

TEST_F(SetupFileTest, ObtainReadsAnExistingFileWithoutAWord) {
  std::string path = dir / "board.cfg";
  WriteFile(path, "46\r\nm\r\nu\r\n1\r\nc\r\nd\r\nu\r\nb\r\ncat\r\next\r\n");
  FakeConsole fake;
  Screen before = fake.console.screen;
  // The upper-cased command tail still finds the file.
  std::string tail = CommandTail({"  " + path});
  ObtainedSetup obtained = ObtainSetup(fake.console, files, tail);
  EXPECT_EQ(obtained.setupFileName, tail);
  // The values stay in lower case because reading does not convert them; upper-casing belongs to
  // creation.
  EXPECT_EQ(obtained.setup, (taglis::Setup{46, "m", "u", "1", "c", "d", "u", "b", "cat", "ext"}));
  EXPECT_EQ(fake.console.screen, before);
}

TEST_F(SetupFileTest, ObtainCreatesAMissingFile) {
  std::string path = dir / "new.cfg";
  // The first typed line answers the question for the file name, and the ten setup answers follow
  // it.
  FakeConsole fake(path + "\r" + Typed(kAnswers));
  Locate(fake.console, 5, 5);
  ObtainedSetup obtained = ObtainSetup(fake.console, files, "");
  EXPECT_EQ(obtained.setupFileName, path);
  EXPECT_EQ(obtained.setup.defaultExtension, "ZIP");
  // Holds because creation upper-cases the setup in memory as well as the lines it writes.
  EXPECT_EQ(ReadSetupFile(files, path), obtained.setup);
  EXPECT_EQ(fake.Text(3), "    Could not find configuration file. Creating new configuration.");
}

// The machine's files, except that one file cannot be opened for reading
// (as with mode 0200, which root could read all the same).
class UnreadableFile : public RealFileSystem {
 public:
  explicit UnreadableFile(std::string path) : path_(std::move(path)) {}
  int Open(const std::string& path, int flags, mode_t mode) override {
    // The access mode has to be masked out and compared, since O_RDONLY is zero on common
    // platforms and cannot be tested as a bit. Stat is not overridden, so the file still counts as
    // existing, and the error is a negative errno value, as the callers expect.
    if (path == path_ && (flags & O_ACCMODE) == O_RDONLY) return -EACCES;
    return RealFileSystem::Open(path, flags, mode);
  }

 private:
  std::string path_;
};

// A setup file that is there but cannot be read ends the run with its error;
// it never counts as missing, so the questions never replace it.
TEST_F(SetupFileTest, AnUnreadableSetupFileEndsTheRunAndIsKept) {
  std::string path = dir / "board.cfg";
  // Two lines are too few for a setup, so if the open were to succeed the run would end with
  // "Input past end of file" instead of the expected message.
  WriteFile(path, "46\r\nm\r\n");
  UnreadableFile unreadable(path);
  Use(unreadable);
  FakeConsole fake(Typed(kAnswers));
  EXPECT_EQ(MessageOf([&] { ObtainSetup(fake.console, files, path); }), "Path/File access error");
  // Untouched keys show that the failure came from reading and did not fall through to
  // CreateSetupFile.
  EXPECT_EQ(fake.keys.remaining(), Typed(kAnswers).size()) << "a question was asked";
  EXPECT_EQ(ReadFile(path), "46\r\nm\r\n");
  Use(fs);
}

}  // namespace
}  // namespace taglis
