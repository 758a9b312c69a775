// The test of an archive whole (--test): every member decoded by libarchive
// or the format's own tester, and a verdict of damage confirmed by the
// format's other testers.

#include "catalog/archive_testing.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "catalog/archive_reader.h"
#include "platform/child_process.h"

namespace taglis {

namespace {

using archive_reader::ArchiveReader;
using archive_reader::CtrlZPadding;
using archive_reader::ErrorText;
using archive_reader::FileSource;
using archive_reader::FirstBlock;
using archive_reader::kReadBlockBytes;
using archive_reader::OpenFile;
using archive_reader::OutOfMemory;
using archive_reader::ReadableInProcess;
using archive_reader::ReadIntoBlock;
using archive_reader::Rewind;
using archive_reader::StartsWith;

// A whole test's result through the child's pipe: a letter, then words.
// kInChild: the test in the run itself gave up for its bounds.
constexpr char kWhole = 'W', kDamaged = 'D', kUndecodable = 'U', kEncrypted = 'E', kOutOfMemory = 'M',
               kNoArchive = 'N', kInChild = 'C';

// What the run itself decodes of one archive before it hands the test to a
// bounded child: a ZIP or LZH file of at most kReadInProcessBytes holds no
// more than this, but for a bomb.
constexpr std::uint64_t kTestInProcessBytes = 64u << 20;

// Whether libarchive's decoder of the current ZIP member may take memory
// that its data does not bound (an LZMA or XZ dictionary, a zstd window,
// PPMd's model): then the test goes to a child.
bool MemoryUnbounded(archive* reader) {
  const char* format = archive_format_name(reader);
  const std::string name = format ? format : "";
  for (const char* method : {"lzma", "xz", "zstd", "ppmd"})
    if (name.find(method) != std::string::npos) return true;
  return false;
}

// Every member's data read and dropped: libarchive checks each one's CRC
// (or its format's check value) as it reads. An allocation that failed is
// the child's memory limit, not damage. In the run itself (`inProcess`),
// more than kTestInProcessBytes decoded, or a decoder whose memory the data
// does not bound, hands the test to a child.
std::string TestEveryMember(archive* reader, bool inProcess = false) {
  archive_entry* entry = nullptr;
  std::unique_ptr<char[]> sink(new char[kReadBlockBytes]);
  std::uint64_t decoded = 0;
  for (;;) {
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) return std::string(1, kWhole);
    if (status < ARCHIVE_WARN) return (OutOfMemory(reader) ? kOutOfMemory : kDamaged) + ErrorText(reader);
    const char* path = archive_entry_pathname(entry);
    const std::string name = path ? path : "?";
    if (archive_entry_is_data_encrypted(entry)) return kEncrypted + name;
    if (inProcess && MemoryUnbounded(reader)) return std::string(1, kInChild);
    for (;;) {
      la_ssize_t got = archive_read_data(reader, sink.get(), kReadBlockBytes);
      if (got == 0) break;
      if (got < 0) {
        const std::string why = ErrorText(reader);
        if (OutOfMemory(reader)) return kOutOfMemory + why;
        // A method libarchive lacks is no damage: another tester may know it.
        // (7z says "Unknown codec ID: 40109" for one.)
        if (why.find("nsupported") != std::string::npos || why.find("Unknown codec") != std::string::npos) {
          return kUndecodable + why;
        }
        return kDamaged + why + " in " + name;
      }
      decoded += static_cast<std::uint64_t>(got);
      if (inProcess && decoded > kTestInProcessBytes) return std::string(1, kInChild);
    }
  }
}

ArchiveTest Verdict(ArchiveVerdict verdict, std::string reason = {}) { return {verdict, std::move(reason)}; }

// The archive format a file's extension names, with its article: "a ZIP",
// "an ARJ"; none for any other extension.
struct NamedFormat {
  const char* extension;
  const char* article;
};
constexpr NamedFormat kArchiveExtensions[] = {
    {"ZIP", "a"}, {"ARJ", "an"}, {"LZH", "an"}, {"LHA", "an"}, {"ARC", "an"}, {"ARK", "an"}, {"PAK", "a"},
    {"7Z", "a"},  {"RAR", "a"},  {"CAB", "a"},  {"ZOO", "a"},  {"SQZ", "an"}, {"HA", "an"},  {"LBR", "an"},
};

const NamedFormat* FormatNamedBy(const std::string& systemPath) {
  const std::size_t slash = systemPath.rfind('/');
  const std::size_t dot = systemPath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
  std::string extension = systemPath.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const NamedFormat& format : kArchiveExtensions)
    if (extension == format.extension) return &format;
  return nullptr;
}

std::string NotAnArchiveReason(const NamedFormat& format, const char* why) {
  return std::string("not ") + format.article + " " + format.extension + " archive: " + why;
}

// Archives of kinds nobody here tests, known by their first bytes, so that
// one named otherwise is not called "no archive": ZOO, HA, SQZ, LBR.
bool OtherArchiveKind(std::string_view head) {
  return (head.size() >= 24 && head.substr(20, 4) == "\xDC\xA7\xC4\xFD") || StartsWith(head, "HLSQZ") ||
         (head.size() >= 4 && StartsWith(head, "HA") && head[3] == 0 && head[2] != 0) ||
         (head.size() >= 12 && head[0] == 0 && head.substr(1, 11) == "           ");
}

// The archive through libarchive: a ZIP or LZH file of at most
// kReadInProcessBytes in the run itself (as a description is read), any
// other in a bounded child; the test's letter and words.
std::string TestWithLibarchive(FileSource& source, off_t fileSize, ArchiveKind kind, const ChildLimits& limits,
                               std::string& notTested) {
  auto test = [&source, fileSize](bool inProcess) {
    ArchiveReader reader;
    std::string failed = OpenFile(source, fileSize, reader);
    if (failed.empty()) return TestEveryMember(reader.get(), inProcess);
    return (failed.find("Unrecognized archive format") != std::string::npos ? kNoArchive : kDamaged) + failed;
  };
  if (ReadableInProcess(kind, fileSize)) {
    std::string result = test(true);
    if (result[0] != kInChild) return result;
    if (!Rewind(source)) return kDamaged + std::string("the file could not be read again");
  }
  ChildOutcome outcome = RunInChild([&] { return test(false); }, limits);
  if (outcome.end == ChildEnd::OverTime) {
    notTested = "archive too large to test: over " + LimitText(limits);
  } else if (outcome.end != ChildEnd::Exited || outcome.exitStatus != 0 || outcome.out.empty()) {
    notTested = "archive too large to test";
  } else {
    return outcome.out;
  }
  return "";
}

// One tester's word on the archive.
struct Opinion {
  enum { Good, Damaged, Encrypted, NoWord } word = NoWord;
  std::string reason;  // the damage, or why no word (not installed, too large, a method it lacks)
  bool final = false;  // no later tester can do better (over the bounds, encrypted)
  bool noArchive = false;
};

Opinion OpinionOf(const ToolResult& tool, ArchiveKind kind) {
  if (tool.done) return {Opinion::Good, ""};
  if (tool.encrypted) return {Opinion::Encrypted, "encrypted", true};
  if (tool.damaged) return {Opinion::Damaged, "damaged archive: " + tool.reason};
  if (tool.noTool) return {Opinion::NoWord, std::string(KindName(kind)) + " archive, and " + tool.reason};
  return {Opinion::NoWord, tool.reason};
}

Opinion LibarchiveOpinion(FileSource& source, off_t fileSize, ArchiveKind kind, const NamedFormat* named,
                          const ChildLimits& limits) {
  std::string notTested;
  const std::string result = TestWithLibarchive(source, fileSize, kind, limits, notTested);
  if (result.empty()) return {Opinion::NoWord, notTested, true};
  const char letter = result[0];
  const std::string words = result.substr(1);
  switch (letter) {
    case kWhole: return {Opinion::Good, ""};
    case kEncrypted: return {Opinion::Encrypted, "encrypted", true};
    case kOutOfMemory: return {Opinion::NoWord, "archive too large to test: out of memory", true};
    case kUndecodable: return {Opinion::NoWord, "method not decoded: " + words};
    case kNoArchive:
      if (named) return {Opinion::Damaged, NotAnArchiveReason(*named, "no archive header"), true, true};
      return {Opinion::NoWord, "", true};
    default: break;
  }
  return {Opinion::Damaged, "damaged archive: " + words};
}

// The testers of a kind, in the order they are asked: libarchive where it
// reads the format, then the format's own tester, then 7z t, which only
// confirms a verdict of damage (and tests the 7z methods libarchive lacks).
struct Testers {
  bool libarchive;
  bool ownTool;
  bool sevenZip;
};

Testers TestersOf(std::string_view head, ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip:
    case ArchiveKind::Lzh: return {true, true, true};
    case ArchiveKind::SevenZip: return {true, true, false};
    case ArchiveKind::Arj: return {false, true, true};
    case ArchiveKind::Arc: return {false, true, false};
    case ArchiveKind::Other: break;
  }
  if (StartsWith(head, "Rar!\x1A\x07") || StartsWith(head, "MSCF")) return {true, false, true};
  return {true, false, false};
}

// Each tester's word in turn, until one calls the archive good (any good
// wins: a reader's gap must not skip a whole upload) or none can do
// better; damage stands when every tester that judged it found damage, in
// the first one's words.
ArchiveTest TestOpenedFile(FileSource& source, off_t fileSize, const std::string& systemPath,
                           const ArchiveReading& reading) {
  const std::string_view head = FirstBlock(source);
  const ArchiveKind kind = KindOfArchive(head);
  const NamedFormat* named = FormatNamedBy(systemPath);
  if (fileSize == 0) {
    return named ? ArchiveTest{ArchiveVerdict::Damaged, NotAnArchiveReason(*named, "empty file"), true}
                 : Verdict(ArchiveVerdict::NotAnArchive);
  }
  const Testers testers = TestersOf(head, kind);
  const bool libarchiveReads =
      kind != ArchiveKind::Other || StartsWith(head, "Rar!\x1A\x07") || StartsWith(head, "MSCF");
  if (!libarchiveReads && (!named || OtherArchiveKind(head))) return Verdict(ArchiveVerdict::NotAnArchive);

  std::vector<Opinion> opinions;
  auto settled = [&opinions] {
    const Opinion& last = opinions.back();
    return last.word == Opinion::Good || last.final;
  };
  if (testers.libarchive) {
    opinions.push_back(LibarchiveOpinion(source, fileSize, kind, named, reading.limits));
    // libarchive reads XMODEM's padding after an LZH archive as a header.
    if (kind == ArchiveKind::Lzh && opinions.back().word == Opinion::Damaged) {
      if (off_t padding = CtrlZPadding(source, fileSize); padding > 0 && Rewind(source)) {
        source.end = fileSize - padding;
        Opinion stripped = LibarchiveOpinion(source, fileSize, kind, named, reading.limits);
        source.end = -1;
        if (stripped.word == Opinion::Good) opinions.back() = stripped;
      }
    }
  }
  auto anyDamage = [&opinions] {
    for (const Opinion& o : opinions)
      if (o.word == Opinion::Damaged) return true;
    return false;
  };
  if (testers.ownTool && (opinions.empty() || !settled())) {
    // After libarchive, the format's tester is asked where libarchive
    // found damage or lacks the method.
    opinions.push_back(OpinionOf(TestWithTool(kind, reading.tools, systemPath, reading.limits), kind));
  }
  if (testers.sevenZip && !settled() && anyDamage()) {
    Opinion confirmed = OpinionOf(ConfirmWithSevenZip(reading.tools, systemPath, reading.limits), kind);
    if (confirmed.word != Opinion::NoWord) opinions.push_back(confirmed);
  }
  if (opinions.empty()) return Verdict(ArchiveVerdict::NotAnArchive);
  const Opinion& last = opinions.back();
  if (last.word == Opinion::Good) return Verdict(ArchiveVerdict::Whole);
  if (last.word == Opinion::Encrypted) return Verdict(ArchiveVerdict::NotTested, "encrypted");
  for (const Opinion& o : opinions)
    if (o.word == Opinion::Damaged) return {ArchiveVerdict::Damaged, o.reason, o.noArchive};
  if (last.reason.empty()) return Verdict(ArchiveVerdict::NotAnArchive);
  return Verdict(ArchiveVerdict::NotTested, last.reason);
}

}  // namespace

ArchiveTest TestArchiveWhole(FileSystem& fs, const std::string& systemPath, const ArchiveReading& reading) {
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return Verdict(ArchiveVerdict::NotTested, std::generic_category().message(-fd));
  struct stat facts {};
  ArchiveTest result;
  try {
    if (int r = fs.Fstat(fd, &facts); r < 0) {
      result = Verdict(ArchiveVerdict::NotTested, std::generic_category().message(-r));
    } else if (!S_ISREG(facts.st_mode)) {
      result = Verdict(ArchiveVerdict::NotAnArchive);
    } else {
      FileSource source{&fs, fd};
      source.firstBlockBytes = ReadIntoBlock(source);
      source.firstBlockPending = true;
      result = TestOpenedFile(source, facts.st_size, systemPath, reading);
    }
  } catch (...) {
    fs.Close(fd);
    throw;
  }
  fs.Close(fd);
  return result;
}

}  // namespace taglis
