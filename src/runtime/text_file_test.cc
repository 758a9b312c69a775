#include "runtime/text_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "runtime/errors.h"
#include "runtime/pending_block.h"
#include "support/fault_injecting_file_system.h"
#include "support/memory_file_system.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kCtrlZ = "\x1A";

// Files held in memory, with no drive mapping.
TextFiles Over(FileSystem& fs) {
  TextFiles files;
  files.fs = &fs;
  return files;
}

struct MemoryFiles {
  MemoryFileSystem fs;
  TextFiles files = Over(fs);
};

// The outcome of one call, as text, so that a table can list it:
// AtEnd gives "true" or "false", a read gives its text or number, and a
// fatal error gives "!" and its message.
std::string Outcome(const std::function<std::string()>& call) {
  try {
    return call();
  } catch (const FatalError& e) {
    return "!" + e.message;
  }
}

// Runs the reads named by `ops` (E AtEnd, L ReadLine, T ReadTextField,
// I ReadIntegerField) over a file of `bytes`.
std::vector<std::string> ReadAll(const std::string& bytes, const std::string& ops) {
  MemoryFiles m;
  m.fs.AddFile("/f", bytes);
  TextFile f = OpenForReading(m.files, "/f");
  std::vector<std::string> results;
  for (char op : ops) {
    results.push_back(Outcome([&]() -> std::string {
      switch (op) {
        case 'E': return AtEnd(m.files, f) ? "true" : "false";
        case 'L': return ReadLine(m.files, f);
        case 'T': return ReadTextField(m.files, f);
        default: return std::to_string(ReadIntegerField(m.files, f));
      }
    }));
  }
  CloseFile(m.files, f);
  return results;
}

struct ReadCase {
  std::string bytes;
  std::string ops;
  std::vector<std::string> expected;
};

TEST(TextFileReadTest, ReadsByTheByteRules) {
  const std::string past = "!Input past end of file";
  const ReadCase cases[] = {
      // Lines.
      {"A\r\nB\r\n" + kCtrlZ + "C\r\n", "ELELE", {"false", "A", "false", "B", "true"}},
      {"A\nB\nC", "LE", {"A\nB\nC", "true"}},
      {"A\r\nB", "LLE", {"A", "B", "true"}},
      {"A\r\r\nB\r\n", "LLLE", {"A", "", "B", "true"}},
      {"A\n\rB\r\nC", "LL", {"A\n\rB", "C"}},
      {"\r\n\r\n", "LLE", {"", "", "true"}},
      {std::string("A\0B\r\n", 5), "L", {"AB"}},
      {"AB" + kCtrlZ + "CD\r\n", "LE", {"AB", "true"}},
      {kCtrlZ, "E", {"true"}},
      {"", "ELTI", {"true", past, past, past}},
      // Text fields.
      {"x,y\r\n", "TTE", {"x", "y", "true"}},
      {"\"x,y\"\r\n", "TE", {"x,y", "true"}},
      {"   abc   \r\n", "T", {"abc"}},
      {"\t x\t  \r\n", "T", {"x\t"}},
      {"\"a\r\nb\",c\r\n", "TT", {"a\r\nb", "c"}},
      {"\"a\"  ,b", "TT", {"a", "b"}},
      {"\"a\"x,b", "TTT", {"a", "x", "b"}},
      {"\"abc", "TE", {"abc", "true"}},
      {"\r\nx\r\n", "TTE", {"", "x", "true"}},
      {"a\nb,c", "TT", {"ab", "c"}},
      {"a\n\rb,c", "TT", {"ab", "c"}},
      {std::string("\0x,y", 4), "TT", {"x", "y"}},
      {"ab" + kCtrlZ + "cd,e\r\n", "TET", {"ab", "true", past}},
      {"x\r\n   ", "TT", {"x", past}},
      {"a,b\r\nc\r\n", "TTT", {"a", "b", "c"}},
      // Integer fields.
      {" 46 \r\n", "IE", {"46", "true"}},
      {"abc\r\n", "IE", {"0", "true"}},
      {"40000\r\n", "I", {"!Overflow"}},
      {"2.5\r\n3.5\r\n", "II", {"2", "4"}},
      {"-3\r\n-32768\r\n32767.5\r\n", "III", {"-3", "-32768", "!Overflow"}},
      {"4x,5\r\n", "II", {"4", "5"}},
      {"12 34\r\n", "II", {"12", "34"}},
      {",5\r\n", "II", {"0", "5"}},
      {"&H10\r\n", "I", {"0"}},
      {"7\r\nnext\r\n", "IL", {"7", "next"}},
  };
  for (const ReadCase& c : cases)
    EXPECT_EQ(ReadAll(c.bytes, c.ops), c.expected) << "bytes: " << ::testing::PrintToString(c.bytes);
}

TEST(TextFileReadTest, AnOverLongLineKeepsItsFirst32767Bytes) {
  std::string huge(10 * 1024 * 1024, 'a');
  std::vector<std::string> lines = ReadAll(huge + "\r\nnext\r\n" + huge + ",f\r\n", "LLTTE");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::string(32767, 'a'));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(32767, 'a'));
  EXPECT_EQ(lines[3], "f");
  EXPECT_EQ(lines[4], "true");
}

// The bytes a file holds after writing `lines` with WriteLine.
std::string Written(const std::function<void(TextFiles&, TextFile)>& write) {
  MemoryFiles m;
  TextFile f = OpenForWriting(m.files, "/out");
  write(m.files, f);
  CloseFile(m.files, f);
  return *m.fs.FileContents("/out");
}

TEST(TextFileWriteTest, WriteLineWritesItemsThenCrLf) {
  EXPECT_EQ(Written([](TextFiles& t, TextFile f) { WriteLine(t, f, {46}); }), " 46 \r\n");
  EXPECT_EQ(Written([](TextFiles& t, TextFile f) { WriteLine(t, f, {-3}); }), "-3 \r\n");
  EXPECT_EQ(Written([](TextFiles& t, TextFile f) {
              WriteLine(t, f, {"C:\\X", 0, "\xB3\xC4"});
            }),
            "C:\\X 0 \xB3\xC4\r\n");
  EXPECT_EQ(Written([](TextFiles& t, TextFile f) {
              WriteLine(t, f, {});
              WriteLine(t, f, {"a,b"});
            }),
            "\r\na,b\r\n");
}

TEST(TextFileWriteTest, BytesReachTheFileWhenTheBufferFillsOrIsFlushed) {
  MemoryFiles m;
  TextFile f = OpenForWriting(m.files, "/out");
  WriteLine(m.files, f, {"short"});
  EXPECT_EQ(m.fs.FileContents("/out"), "");
  FlushFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/out"), "short\r\n");
  WriteLine(m.files, f, {std::string(300, 'a')});
  WriteLine(m.files, f, {std::string(300, 'b')});  // would not fit: the line before goes out alone
  EXPECT_EQ(m.fs.FileContents("/out"), "short\r\n" + std::string(300, 'a') + "\r\n");
  WriteLine(m.files, f, {std::string(600, 'x')});  // longer than the buffer: out whole at once
  EXPECT_EQ(m.fs.FileContents("/out"), "short\r\n" + std::string(300, 'a') + "\r\n" + std::string(300, 'b') +
                                           "\r\n" + std::string(600, 'x') + "\r\n");
  CloseFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/out")->size(), 7u + 302 + 302 + 602);
  CloseFile(m.files, f);  // closing a closed file does nothing
}

TEST(TextFileWriteTest, OpenForWritingThenCloseEmptiesTheFile) {
  MemoryFiles m;
  m.fs.AddFile("/out", "old\r\nlines\r\n");
  TextFile f = OpenForWriting(m.files, "/out");
  CloseFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/out"), "");
}

struct AppendCase {
  const char* name;
  std::optional<std::string> before;  // nothing: no such file
  std::string after;                  // after writing the line B
};

TEST(TextFileAppendTest, NewLinesGoWhereTheFirstCtrlZStands) {
  const AppendCase cases[] = {
      {"plain end", "A\r\n", "A\r\nB\r\n"},
      {"trailing Ctrl-Z", "A\r\n" + kCtrlZ, "A\r\nB\r\n"},
      {"Ctrl-Z and NUL padding", "A\r\n" + kCtrlZ + kCtrlZ + std::string(3, '\0'), "A\r\nB\r\n"},
      {"hidden lines stay hidden", "A\r\n" + kCtrlZ + "OLD\r\n" + kCtrlZ,
       "A\r\nB\r\n" + kCtrlZ + "OLD\r\n" + kCtrlZ},
      {"Ctrl-Z far from the end", "A\r\n" + kCtrlZ + std::string(300, 'h'),
       "A\r\nB\r\n" + kCtrlZ + std::string(300, 'h')},
      {"last line without CR LF", "A", "A\r\nB\r\n"},
      {"a last line without CR LF after whole lines", "A\r\nPAR", "A\r\nPAR\r\nB\r\n"},
      {"a last line and its CR without the LF", "A\r\nREC\r", "A\r\nREC\rB\r\n"},
      {"a lone LF in the last line keeps it", "A\r\nX\nY", "A\r\nX\nY\r\nB\r\n"},
      {"Ctrl-Z right after a line without CR LF", "A" + kCtrlZ, "A\r\nB\r\n"},
      {"LF alone ends the last line", "A\n", "A\nB\r\n"},
      {"Ctrl-Z first", kCtrlZ + "x", "B\r\n" + kCtrlZ + "x"},
      {"empty file", "", "B\r\n"},
      {"no file", std::nullopt, "B\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool writes : {true, false}) {
      MemoryFiles m;
      if (c.before) m.fs.AddFile("/L", *c.before);
      TextFile f = OpenForAppending(m.files, "/L");
      if (writes) WriteLine(m.files, f, {"B"});
      CloseFile(m.files, f);
      if (writes)
        EXPECT_EQ(m.fs.FileContents("/L"), c.after);
      else
        EXPECT_EQ(m.fs.FileContents("/L"), c.before ? *c.before : "") << "unchanged";
    }
  }
}

// A last line without its CR LF is the sysop's, and stays, unless the note
// beside the file says a block of ours stopped part way there: then the
// bytes of the block that are there (and only those) go to the backup and
// are cut off at the first write; bytes another program appended behind
// them stay, with a line end in front where they need one. A reader sees
// the file as the append will leave it.
TEST(TextFileAppendTest, OnlyTheUnfinishedBlockOfANoteIsCut) {
  const std::string record = "NEW1.ZIP      1234  01-01-90  About NEW1\r\n";
  struct Case {
    const char* name;
    std::string before;
    std::optional<PendingBlock> note;  // its device and inode those of the file unless `otherFile`
    bool otherFile;
    std::string after;  // after writing the line B
    bool backedUp;
  };
  const Case cases[] = {
      {"no note: a hand-typed last line", "A\r\nNEW1.ZIP      12", std::nullopt, false,
       "A\r\nNEW1.ZIP      12\r\nB\r\n", false},
      {"part of our record", "A\r\nNEW1.ZIP      12", PendingBlock{0, 0, 3, record}, false, "A\r\nB\r\n", true},
      {"our record without its LF", "A\r\n" + record.substr(0, record.size() - 1),
       PendingBlock{0, 0, 3, record}, false, "A\r\nB\r\n", true},
      {"a hand-typed line behind part of our record", "A\r\nNEW1.ZIP    HAND\r\n", PendingBlock{0, 0, 3, record},
       false, "A\r\nHAND\r\nB\r\n", true},
      {"our CR LF in front of a record after an unended line, then a hand-typed one", "OLD\r\nNEW1HAND\r\n",
       PendingBlock{0, 0, 3, "\r\n" + record}, false, "OLD\r\nHAND\r\nB\r\n", true},
      {"a note of another file", "A\r\nNEW1.ZIP      12", PendingBlock{0, 0, 3, record}, true,
       "A\r\nNEW1.ZIP      12\r\nB\r\n", false},
      {"a note whose block is whole", "A\r\n" + record, PendingBlock{0, 0, 3, record}, false,
       "A\r\n" + record + "B\r\n", false},
      {"a note of nothing written", "A\r\n", PendingBlock{0, 0, 3, record}, false, "A\r\nB\r\n", false},
      {"a note past the file's end", "A\r\nNEW1.ZIP      12", PendingBlock{0, 0, 40, record}, false,
       "A\r\nNEW1.ZIP      12\r\nB\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFiles m;
    m.fs.AddFile("/L.LST", c.before);
    m.fs.AddFile("/OTHER.LST", c.before);
    if (c.note) {
      struct stat facts {};
      ASSERT_EQ(m.fs.Stat(c.otherFile ? "/OTHER.LST" : "/L.LST", &facts), 0);
      PendingBlock note = *c.note;
      note.device = facts.st_dev;
      note.inode = facts.st_ino;
      ASSERT_TRUE(WritePendingNote(m.fs, "/L.LST", note, true));
    }
    std::vector<std::string> read;
    TextFile in = OpenForReading(m.files, "/L.LST");
    while (!AtEnd(m.files, in)) read.push_back(ReadLine(m.files, in));
    CloseFile(m.files, in);
    std::vector<std::string> expected;
    std::string rest = c.after.substr(0, c.after.size() - 3);
    for (std::size_t at = 0; at < rest.size();) {
      std::size_t end = rest.find("\r\n", at);
      expected.push_back(rest.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? rest.size() : end + 2;
    }
    EXPECT_EQ(read, expected) << "the lines a reader sees";

    TextFile f = OpenForAppending(m.files, "/L.LST");
    EXPECT_EQ(m.fs.FileContents("/L.LST"), c.before) << "nothing changes before the first write";
    WriteLine(m.files, f, {"B"});
    FlushFile(m.files, f);
    EXPECT_EQ(m.fs.FileContents("/L.LST"), c.after);
    if (c.backedUp)
      EXPECT_EQ(m.fs.FileContents("/L.BAK"), c.before);
    else
      EXPECT_FALSE(m.fs.FileContents("/L.BAK"));
    EXPECT_FALSE(m.fs.FileContents(PendingNotePath("/L.LST"))) << "the note is cleared";
    CloseFile(m.files, f);
    EXPECT_EQ(m.fs.FileContents("/L.LST"), c.after);
  }
}

// Records on their way to a listing opened for appending (or started anew)
// are noted beside it, the note written and made durable first and cleared
// once they are written; a note that cannot be written leaves the write to
// go on without one.
class NoteWatchingFileSystem : public MemoryFileSystem {
 public:
  std::vector<std::optional<std::string>> notesAtListingWrites;
  std::vector<std::string> calls;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    std::string bytes(static_cast<const char*>(buffer), count);
    if (bytes.find("B\r\n") != std::string::npos && bytes.rfind("taglis", 0) != 0)
      notesAtListingWrites.push_back(FileContents(PendingNotePath("/L.LST")));
    calls.push_back("Write");
    return MemoryFileSystem::Write(fd, buffer, count);
  }
  int Sync(int fd) override {
    calls.push_back("Sync");
    return MemoryFileSystem::Sync(fd);
  }
  int SyncDirectory(const std::string& path) override {
    calls.push_back("SyncDirectory");
    return MemoryFileSystem::SyncDirectory(path);
  }
  int Unlink(const std::string& path) override {
    calls.push_back("Unlink " + path);
    return MemoryFileSystem::Unlink(path);
  }
  int Open(const std::string& path, int flags, mode_t mode) override {
    if (path == PendingNotePath("/L.LST") + ".tmp" && (flags & O_ACCMODE) != O_RDONLY) {
      calls.push_back("Open note");
      if (failNote) return -EACCES;
    }
    return MemoryFileSystem::Open(path, flags, mode);
  }
  bool failNote = false;
};

TEST(TextFileAppendTest, EachBlockIsNotedBeforeItIsWrittenAndTheNoteClearedAfter) {
  for (bool rewrite : {false, true}) {
    for (bool failNote : {false, true}) {
      SCOPED_TRACE(std::string(rewrite ? "started anew" : "appended") + (failNote ? ", note fails" : ""));
      NoteWatchingFileSystem fs;
      fs.failNote = failNote;
      TextFiles files = Over(fs);
      fs.AddFile("/L.LST", "OLD");
      TextFile f = rewrite ? OpenForRewriting(files, "/L.LST") : OpenForAppending(files, "/L.LST");
      WriteLine(files, f, {"B"});
      FlushFile(files, f);
      const std::string expected = rewrite ? "B\r\n" : "OLD\r\nB\r\n";
      EXPECT_EQ(fs.FileContents("/L.LST"), expected) << "the write happens with or without its note";
      ASSERT_EQ(fs.notesAtListingWrites.size(), 1u);
      if (failNote) {
        EXPECT_FALSE(fs.notesAtListingWrites[0]);
      } else {
        ASSERT_TRUE(fs.notesAtListingWrites[0]);
        std::optional<PendingBlock> note = ReadPendingNote(fs, "/L.LST");
        EXPECT_FALSE(note) << "cleared after the write";
        const std::string& text = *fs.notesAtListingWrites[0];
        EXPECT_EQ(text.substr(text.size() - (rewrite ? 3 : 5)), rewrite ? "B\r\n" : "\r\nB\r\n")
            << "the note holds the block, its CR LF in front included";
        // Made durable before the block, and the block before the note goes.
        std::vector<std::string>& calls = fs.calls;
        auto at = [&calls](const std::string& call, std::size_t from = 0) {
          return std::find(calls.begin() + static_cast<long>(from), calls.end(), call) - calls.begin();
        };
        const std::size_t open = at("Open note");
        const std::size_t noteSync = at("Sync", open), dirSync = at("SyncDirectory", open);
        const std::size_t blockWrite = at("Write", std::max(noteSync, dirSync));
        const std::size_t listingSync = at("Sync", blockWrite + 1);
        const std::size_t clear = at("Unlink " + PendingNotePath("/L.LST"), blockWrite);
        EXPECT_LT(noteSync, blockWrite);
        EXPECT_LT(dirSync, blockWrite);
        EXPECT_LT(listingSync, clear);
        EXPECT_LT(clear, calls.size());
      }
      CloseFile(files, f);
      EXPECT_FALSE(fs.FileContents(PendingNotePath("/L.LST")));
    }
  }
}

// Hidden lines are not rewritten per record: the first write copies the
// whole file to its backup and cuts it at the Ctrl-Z; closing puts the
// Ctrl-Z and the hidden bytes back behind the new lines.
TEST(TextFileAppendTest, HiddenLinesAreBackedUpThenPutBackOnceWhenClosed) {
  MemoryFiles m;
  const std::string original = "A\r\n" + kCtrlZ + "OLD\r\n";
  m.fs.AddFile("/L.LST", original);
  TextFile f = OpenForAppending(m.files, "/L.LST");
  WriteLine(m.files, f, {"B"});
  FlushFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/L.BAK"), original);
  EXPECT_EQ(m.fs.FileContents("/L.LST"), "A\r\nB\r\n");
  WriteLine(m.files, f, {"C"});
  FlushFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/L.LST"), "A\r\nB\r\nC\r\n");
  CloseFile(m.files, f);
  EXPECT_EQ(m.fs.FileContents("/L.LST"), "A\r\nB\r\nC\r\n" + kCtrlZ + "OLD\r\n");
  EXPECT_EQ(m.fs.FileContents("/L.BAK"), original);

  TextFile in = OpenForReading(m.files, "/L.LST");
  std::vector<std::string> lines;
  while (!AtEnd(m.files, in)) lines.push_back(ReadLine(m.files, in));
  EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C"}));
  CloseFile(m.files, in);
}

std::string FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalError& e) {
    return e.message;
  }
  return "";
}

TEST(TextFileOpenTest, RefusesASecondOpenForWritingAndTooManyFiles) {
  MemoryFiles m;
  m.fs.AddFile("/F.TXT", "x\r\n");
  TextFiles& t = m.files;
  TextFile reader = OpenForReading(t, "/F.TXT");
  TextFile again = OpenForReading(t, "/f.txt");  // reading twice is fine
  EXPECT_EQ(FailureOf([&] { OpenForWriting(t, "/f.txt"); }), "File already open");
  EXPECT_EQ(FailureOf([&] { OpenForAppending(t, "/F.TXT"); }), "File already open");
  EXPECT_EQ(m.fs.FileContents("/F.TXT"), "x\r\n");
  TextFile third = OpenForReading(t, "/F.TXT");
  TextFile fourth = OpenForWriting(t, "/G.TXT");
  EXPECT_EQ(FailureOf([&] { OpenForReading(t, "/F.TXT"); }), "Too many files");
  EXPECT_EQ(FailureOf([&] { ReadLine(t, fourth); }), "Bad file name or number");
  EXPECT_EQ(FailureOf([&] { WriteLine(t, reader, {"x"}); }), "Bad file name or number");
  CloseFile(t, again);
  CloseAllFiles(t);
  EXPECT_FALSE(t.used[reader.slot] || t.used[third.slot] || t.used[fourth.slot]);
  EXPECT_EQ(m.fs.openDescriptors(), 0);
}

TEST(TextFileOpenTest, ASecondRunOnALockedFileIsRefusedAndChangesNothing) {
  TempDir dir;
  WriteFile(dir / "MASTER.LST", "first run\r\n");
  RealFileSystem fs;
  TextFiles firstRun = Over(fs);
  TextFiles secondRun = Over(fs);
  TextFile held = OpenForAppending(firstRun, dir / "MASTER.LST");
  EXPECT_EQ(FailureOf([&] { OpenForWriting(secondRun, dir / "MASTER.LST"); }), "Permission denied");
  EXPECT_EQ(FailureOf([&] { OpenForAppending(secondRun, dir / "master.lst"); }), "Permission denied");
  EXPECT_EQ(ReadFile(dir / "MASTER.LST"), "first run\r\n");
  CloseFile(firstRun, held);
  TextFile now = OpenForWriting(secondRun, dir / "MASTER.LST");
  CloseFile(secondRun, now);
  EXPECT_EQ(ReadFile(dir / "MASTER.LST"), "");
}

TEST(TextFileOpenTest, RewritingKeepsTheFormerContentAsABackupFirst) {
  TempDir dir;
  RealFileSystem fs;
  TextFiles files = Over(fs);
  WriteFile(dir / "master.lst", "old records\r\n\x1A");
  WriteFile(dir / "master.bak", "an older backup");
  TextFile out = OpenForRewriting(files, dir / "master.lst");
  EXPECT_EQ(ReadFile(dir / "master.bak"), "old records\r\n\x1A");
  EXPECT_EQ(ReadFile(dir / "master.lst"), "");
  WriteLine(files, out, {"new"});
  CloseFile(files, out);
  EXPECT_EQ(ReadFile(dir / "master.lst"), "new\r\n");
  EXPECT_EQ(ReadFile(dir / "master.bak"), "old records\r\n\x1A");
  EXPECT_FALSE(std::filesystem::exists(dir / "master.bak.tmp"));

  // A second run's lock refusal comes before the backup: it stays the first run's.
  TextFiles secondRun = Over(fs);
  TextFile held = OpenForAppending(files, dir / "master.lst");
  EXPECT_EQ(FailureOf([&] { OpenForRewriting(secondRun, dir / "master.lst"); }), "Permission denied");
  EXPECT_EQ(ReadFile(dir / "master.bak"), "old records\r\n\x1A");
  CloseFile(files, held);

  // Starting anew over an empty listing (a run that was cut short after "S")
  // keeps the backup of the listing that was there before.
  WriteFile(dir / "master.lst", "");
  TextFile again = OpenForRewriting(files, dir / "master.lst");
  CloseFile(files, again);
  EXPECT_EQ(ReadFile(dir / "master.bak"), "old records\r\n\x1A");
}

TEST(TextFileOpenTest, ABackupThatCannotBeWrittenLeavesTheFileUntouched) {
  TempDir dir;
  RealFileSystem fs;
  WriteFile(dir / "MASTER.LST", "keep me\r\n");
  std::filesystem::create_directory(dir / "MASTER.BAK");
  TextFiles files = Over(fs);
  try {
    OpenForRewriting(files, dir / "MASTER.LST");
    ADD_FAILURE() << "no failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Path/File access error");
    EXPECT_EQ(e.systemPath, dir / "MASTER.BAK");
  }
  EXPECT_EQ(ReadFile(dir / "MASTER.LST"), "keep me\r\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "MASTER.BAK"));
  EXPECT_FALSE(std::filesystem::exists(dir / "MASTER.BAK.tmp"));
  // Nothing stays open or locked: the file can be opened again at once.
  TextFile again = OpenForWriting(files, dir / "MASTER.LST");
  CloseFile(files, again);
}

struct ErrorCase {
  const char* name;
  std::function<void(TextFiles&)> open;
  const char* message;
};

TEST(TextFileOpenTest, MapsRealFailuresToMessages) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory(dir / "sub");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
  RealFileSystem fs;
  TextFiles t = Over(fs);
  const std::string d = dir.path();
  const ErrorCase cases[] = {
      {"missing file", [&](TextFiles& f) { OpenForReading(f, d + "/missing"); }, "File not found"},
      {"missing directory", [&](TextFiles& f) { OpenForReading(f, d + "/nodir/x"); }, "Path not found"},
      {"missing directory, writing", [&](TextFiles& f) { OpenForWriting(f, d + "/nodir/x"); }, "Path not found"},
      {"a file as a directory", [&](TextFiles& f) { OpenForReading(f, d + "/file/x"); }, "Path not found"},
      {"a directory to read", [&](TextFiles& f) { OpenForReading(f, d + "/sub"); }, "Path/File access error"},
      {"a directory to write", [&](TextFiles& f) { OpenForWriting(f, d + "/sub"); }, "Path/File access error"},
      {"a directory to append", [&](TextFiles& f) { OpenForAppending(f, d + "/sub/"); }, "Path/File access error"},
      {"a FIFO to read", [&](TextFiles& f) { OpenForReading(f, d + "/fifo"); }, "Path/File access error"},
      {"a FIFO to write", [&](TextFiles& f) { OpenForWriting(f, d + "/fifo"); }, "Path/File access error"},
      {"an empty name", [&](TextFiles& f) { OpenForReading(f, ""); }, "Bad file name or number"},
      {"an empty name to write", [&](TextFiles& f) { OpenForWriting(f, ""); }, "Bad file name or number"},
      {"a name too long", [&](TextFiles& f) { OpenForWriting(f, d + "/" + std::string(300, 'n')); },
       "Bad file name"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(FailureOf([&] { c.open(t); }), c.message) << c.name;
  for (int i = 0; i < kMaxOpenFiles; ++i) EXPECT_FALSE(t.used[i]);

  EXPECT_TRUE(CanOpenForReading(t, d + "/file"));
  for (const char* name : {"/missing", "/sub", "/fifo", "/nodir/x"})
    EXPECT_FALSE(CanOpenForReading(t, d + name)) << name;
  EXPECT_FALSE(CanOpenForReading(t, ""));
}

struct InjectedCase {
  int error;
  const char* message;
};

TEST(TextFileOpenTest, MapsInjectedFailuresToMessages) {
  const InjectedCase cases[] = {
      {EACCES, "Path/File access error"},
      {EPERM, "Path/File access error"},
      {EROFS, "Path/File access error"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EIO, "Device I/O error"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {EINVAL, "Bad file name"},
      {EWOULDBLOCK, "Permission denied"},
      {ENOTDIR, "Path not found"},
      {ENOENT, "File not found"},
  };
  for (const InjectedCase& c : cases) {
    MemoryFileSystem inner;
    inner.AddFile("/L", "A\r\n");
    FaultInjectingFileSystem fs(inner);
    TextFiles t = Over(fs);
    fs.FailAt(fs.calls() + 2, c.error);  // after the path's Lstat: the open itself
    try {
      OpenForWriting(t, "/L");
      ADD_FAILURE() << "no failure for errno " << c.error;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, c.message) << "errno " << c.error;
      EXPECT_EQ(e.site, "OpenForWriting");
    }
    EXPECT_TRUE(fs.fired());
    EXPECT_EQ(inner.FileContents("/L"), "A\r\n");
  }

  MemoryFileSystem inner;
  inner.AddFile("/L", "A\r\n");
  FaultInjectingFileSystem fs(inner);
  TextFiles t = Over(fs);
  TextFile f = OpenForReading(t, "/L");
  fs.FailAt(fs.calls() + 1, EIO);
  try {
    ReadLine(t, f);
    ADD_FAILURE() << "no read failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Device I/O error");
    EXPECT_EQ(e.site, "ReadLine");
  }
  CloseAllFiles(t);
  EXPECT_EQ(inner.openDescriptors(), 0);
}

// "/l" is found only by listing "/": when that listing fails, opening "/L"
// as written would read the wrong file or, for writing, create a second one.
TEST(TextFileOpenTest, AFailedLookupOfTheNameIsReportedNotOpenedAsWritten) {
  for (FileMode mode : {FileMode::Reading, FileMode::Writing, FileMode::Appending}) {
    MemoryFileSystem inner;
    inner.AddFile("/l", "A\r\n");
    FaultInjectingFileSystem fs(inner);
    TextFiles t = Over(fs);
    fs.FailAt(2, EIO);  // the Lstat of "/L" fails as it should; then the listing of "/"
    try {
      if (mode == FileMode::Reading)
        OpenForReading(t, "/L");
      else if (mode == FileMode::Writing)
        OpenForWriting(t, "/L");
      else
        OpenForAppending(t, "/L");
      ADD_FAILURE() << "opened";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, "Device I/O error");
    }
    EXPECT_TRUE(fs.fired());
    std::vector<std::string> names;
    ASSERT_EQ(inner.ListDirectory("/", &names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"l"});
    EXPECT_EQ(inner.FileContents("/l"), "A\r\n");
  }
}

// A memory file system whose writes and seeks can be made to fail from a
// chosen moment on; a failing write first takes half of its bytes, as a disk
// that fills up mid-write does.
class FailingDisk : public MemoryFileSystem {
 public:
  bool failWrites = false;
  bool failSeeks = false;
  bool failTruncates = false;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override {
    if (!failWrites) return MemoryFileSystem::Write(fd, buffer, count);
    MemoryFileSystem::Write(fd, buffer, count / 2);
    return -ENOSPC;
  }
  off_t Seek(int fd, off_t offset, int whence) override {
    return failSeeks ? -EIO : MemoryFileSystem::Seek(fd, offset, whence);
  }
  int Truncate(int fd, off_t length) override {
    return failTruncates ? -EIO : MemoryFileSystem::Truncate(fd, length);
  }
};

TEST(TextFileWriteTest, AFailedWriteAtCloseCutsTheFileBackToTheLastWholeLine) {
  MemoryFileSystem inner;
  FaultInjectingFileSystem fs(inner);
  TextFiles t = Over(fs);
  TextFile f = OpenForWriting(t, "/out");
  WriteLine(t, f, {"first"});
  FlushFile(t, f);
  WriteLine(t, f, {"second"});  // held in the buffer until the file is closed
  ASSERT_EQ(inner.FileContents("/out"), "first\r\n");
  fs.FailAt(fs.calls() + 1, ENOSPC);
  try {
    CloseFile(t, f);
    ADD_FAILURE() << "no write failure";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "Disk full");
    EXPECT_EQ(e.site, "CloseFile.Flush");
  }
  EXPECT_EQ(inner.FileContents("/out"), "first\r\n");
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(inner.openDescriptors(), 0);
}

// A record longer than the buffer goes out in one write; when that write
// fails part way, or the seek before it fails, the file is cut back to the
// record's start, and a cut that fails too is said in the reason.
TEST(TextFileWriteTest, ARecordIsWrittenWholeOrNotAtAll) {
  struct Case {
    const char* name;
    bool writes, seeks, truncates;
    const char* message;
    std::string after;
    bool reasonSaysCutFailed;
  };
  const std::string longRecord = std::string(600, 'x') + "\r\n";
  const Case cases[] = {
      {"a write failing part way", true, false, false, "Disk full", "first\r\n", false},
      {"a failing seek", false, true, false, "Device I/O error", "first\r\n", false},
      {"a write failing part way and no cut", true, false, true, "Disk full",
       "first\r\n" + longRecord.substr(0, 301), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (FileMode mode : {FileMode::Writing, FileMode::Appending}) {
      FailingDisk disk;
      TextFiles t = Over(disk);
      TextFile f = mode == FileMode::Writing ? OpenForWriting(t, "/out") : OpenForAppending(t, "/out");
      WriteLine(t, f, {"first"});
      FlushFile(t, f);
      disk.failWrites = c.writes;
      disk.failSeeks = c.seeks;
      disk.failTruncates = c.truncates;
      try {
        WriteLine(t, f, {std::string(600, 'x')});  // longer than the buffer: out at once
        ADD_FAILURE() << "no failure";
      } catch (const FatalError& e) {
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.reason.find("could not be cut off") != std::string::npos, c.reasonSaysCutFailed) << e.reason;
      }
      CloseAllFiles(t);
      EXPECT_EQ(disk.FileContents("/out"), c.after);
      EXPECT_EQ(disk.openDescriptors(), 0);
    }
  }
}

// The lock is advisory: a line another program appends between two records,
// or a cut it makes, is kept whole; each record goes to the file's end.
TEST(TextFileWriteTest, RecordsGoToTheCurrentEndSoOutsideLinesStayWhole) {
  for (FileMode mode : {FileMode::Writing, FileMode::Appending}) {
    MemoryFiles m;
    m.fs.AddFile("/L", "A\r\n" + kCtrlZ);
    TextFile f = mode == FileMode::Writing ? OpenForWriting(m.files, "/L") : OpenForAppending(m.files, "/L");
    WriteLine(m.files, f, {"B"});
    FlushFile(m.files, f);
    std::string now = *m.fs.FileContents("/L");
    m.fs.AddFile("/L", now + "OUTSIDE\r\n");  // the same file, rewritten in place
    WriteLine(m.files, f, {"C"});
    FlushFile(m.files, f);
    EXPECT_EQ(m.fs.FileContents("/L"), now + "OUTSIDE\r\nC\r\n");
    m.fs.AddFile("/L", "");  // cut short from outside
    WriteLine(m.files, f, {"D"});
    CloseFile(m.files, f);
    EXPECT_EQ(m.fs.FileContents("/L"), "D\r\n") << "no NUL bytes in front";
  }
}

// A listing removed, or replaced by another file under its name, while it is
// open: the next record ends the run, and nothing more is written.
TEST(TextFileWriteTest, ARemovedOrReplacedFileEndsTheRunBeforeTheNextRecord) {
  for (bool replaced : {false, true}) {
    MemoryFiles m;
    m.fs.AddFile("/L", "A\r\n");
    TextFile f = OpenForAppending(m.files, "/L");
    WriteLine(m.files, f, {"B"});
    FlushFile(m.files, f);
    ASSERT_EQ(m.fs.Rename("/L", "/L.OLD"), 0);
    if (replaced) m.fs.AddFile("/L", "NEW\r\n");
    WriteLine(m.files, f, {"C"});
    try {
      FlushFile(m.files, f);
      ADD_FAILURE() << "no failure";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, replaced ? "Path/File access error" : "File not found");
      EXPECT_EQ(e.reason, "removed or replaced while the run was on");
      EXPECT_EQ(e.path, "/L");
    }
    CloseAllFiles(m.files);
    EXPECT_EQ(m.fs.FileContents("/L.OLD"), "A\r\nB\r\n");
    EXPECT_EQ(m.fs.FileContents("/L"), replaced ? std::optional<std::string>("NEW\r\n") : std::nullopt);
  }
}

// Every call of an append run failing in turn: the listing always holds the
// old lines and the records that were flushed, as whole lines, and what stood
// behind the first Ctrl-Z is never shown.
TEST(TextFileWriteTest, AnAppendRunFailingAtAnyCallKeepsWholeRecords) {
  for (const std::string& tail : {kCtrlZ + "OLD\r\n", kCtrlZ, std::string()}) {
    for (int error : {ENOSPC, EIO, EACCES}) {
      for (long k = 1;; ++k) {
        SCOPED_TRACE("tail " + ::testing::PrintToString(tail) + ", errno " + std::to_string(error) + ", call " +
                     std::to_string(k));
        MemoryFileSystem inner;
        inner.AddFile("/L", "A\r\n" + tail);
        FaultInjectingFileSystem fs(inner);
        fs.FailAt(k, error);
        TextFiles t = Over(fs);
        int flushed = 0;
        try {
          TextFile f = OpenForAppending(t, "/L");
          for (const char* record : {"B", "C"}) {
            WriteLine(t, f, {record});
            FlushFile(t, f);
            ++flushed;
          }
          SyncOnClose(t, f);
          CloseFile(t, f);
        } catch (const FatalError&) {
          CloseAllFiles(t);
        }
        std::string visible = "A\r\n";
        if (flushed >= 1) visible += "B\r\n";
        if (flushed >= 2) visible += "C\r\n";
        std::string now = *inner.FileContents("/L");
        EXPECT_TRUE(now == visible || now == visible + tail) << ::testing::PrintToString(now);
        EXPECT_EQ(inner.openDescriptors(), 0);
        if (!fs.fired()) {
          EXPECT_EQ(now, "A\r\nB\r\nC\r\n" + (tail == kCtrlZ ? "" : tail));
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace taglis
