#include "catalog/archive_description.h"

// Implementation details: libarchive walks the archive once, with only the
// readers of the formats that boards carry (ZIP, 7z, LHA/LZH, CAB, RAR 4 and
// 5); the catch-all reader set is never enabled, since some of its readers
// follow references to other files on the local disk. The file is read
// through the FileSystem interface (read-only, by our own read, seek and skip
// callbacks), and member data only ever goes into memory. The walk keeps the
// best member seen so far — FILE_ID.DIZ at the top level, then DESC.SDI at
// the top level, then FILE_ID.DIZ deeper, then DESC.SDI deeper — and stops
// at once on a top-level FILE_ID.DIZ, which nothing can beat.
//
// libarchive's cost is not bounded by the file's size in every format: a
// 7z header may declare 100,000,000 entries (allocated before any cap of
// ours applies), a solid 7z, RAR or CAB folder is decompressed from its
// start to reach the member, a big ZIP's whole central directory is held.
// So every archive is read in a forked child with memory, CPU and time
// limits (platform/child_process.h), killed past them, and only the
// member found (at most the member cap) comes back to the run. A fork per
// archive would double the cost of a run over many small uploads, so a ZIP
// or LHA file of at most kReadInProcessBytes is read in the run itself:
// neither format is solid, members not asked for are skipped by their
// stored size, and the central directory of such a file is small, so its
// cost is bounded by the file's size and the member cap.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <system_error>

#include "catalog/archive_reader.h"
#include "catalog/diz_text.h"
#include "platform/child_process.h"

namespace taglis {

namespace {

using archive_reader::ArchiveReader;
using archive_reader::CtrlZPadding;
using archive_reader::ErrorText;
using archive_reader::FileSource;
using archive_reader::FirstBlock;
using archive_reader::NewReader;
using archive_reader::OpenFile;
using archive_reader::OutOfMemory;
using archive_reader::ReadableInProcess;
using archive_reader::ReadIntoBlock;
using archive_reader::Rewind;

constexpr const char* kNotReadable = "archive not readable: ";
constexpr const char* kTooLarge = "archive too large to read";

enum class MemberRank { TopDiz, TopSdi, DeepDiz, DeepSdi, None };

const char* const kMemberNames[] = {"FILE_ID.DIZ", "DESC.SDI"};

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Where a member path ranks as a description; both separators count, and
// empty and "." components do not make it deeper.
MemberRank RankOfPath(std::string_view path) {
  std::string_view last;
  int depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    if (!last.empty()) ++depth;
    last = part;
  }
  for (int kind = 0; kind < 2; ++kind) {
    if (SameNameIgnoringCase(last, kMemberNames[kind])) {
      return static_cast<MemberRank>((depth == 0 ? 0 : 2) + kind);
    }
  }
  return MemberRank::None;
}

// Why libarchive gave up: out of memory says the archive is too large,
// anything else that it is not readable.
std::string FailureOf(archive* reader) {
  if (OutOfMemory(reader)) return std::string(kTooLarge) + ": out of memory";
  return kNotReadable + ErrorText(reader);
}

struct Member {
  MemberRank rank = MemberRank::None;
  std::string name;
  std::string bytes;
};

struct MemberRead {
  std::string failure;     // "" when the bytes were read whole
  bool walkGoesOn = true;  // false once the reader's state cannot be trusted
};

// The member's data into memory, at most the cap. After a failed data read
// the walk ends: some of libarchive's readers (CAB, for one) crash when
// asked to skip past such a member to the next.
MemberRead ReadMemberData(archive* reader, archive_entry* entry, std::string& bytes) {
  if (archive_entry_is_data_encrypted(entry)) return {std::string(kNotReadable) + "member is encrypted"};
  if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > la_int64_t{kMaxDescriptionMemberBytes}) {
    return {"member too large"};
  }
  char chunk[8192];
  for (;;) {
    la_ssize_t got = archive_read_data(reader, chunk, sizeof chunk);
    if (got == 0) return {};
    if (got < 0) {
      bytes.clear();
      return {FailureOf(reader), false};
    }
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxDescriptionMemberBytes) {
      bytes.clear();
      return {"member too large"};
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// What a walk over an archive found: the best member read whole, or why
// there is none; and the best candidate whose data libarchive could not
// decode, when there was one (another reader may manage it).
struct WalkResult {
  Member best;
  std::string failure;
  std::string undecodedMember;
};

ArchiveDescription Finish(WalkResult walk, int maxLength, std::string_view archiveName) {
  ArchiveDescription result;
  Member& best = walk.best;
  if (best.rank == MemberRank::None) {
    result.reason = walk.failure.empty() ? "no FILE_ID.DIZ" : std::move(walk.failure);
    return result;
  }
  std::string description = DeriveDescription(best.bytes, maxLength, archiveName);
  result.lines = DizDisplayLines(best.bytes);
  result.memberName = std::move(best.name);
  result.memberBytes = std::move(best.bytes);
  if (description.empty()) {
    bool sdi = best.rank == MemberRank::TopSdi || best.rank == MemberRank::DeepSdi;
    result.reason = std::string(sdi ? "DESC.SDI" : "FILE_ID.DIZ") + " holds no text";
  } else {
    result.description = std::move(description);
  }
  return result;
}

// Whatever is left of the current member's data, read and dropped; false
// when the read failed.
bool DrainMember(archive* reader) {
  char chunk[8192];
  la_ssize_t got;
  while ((got = archive_read_data(reader, chunk, sizeof chunk)) > 0) {
  }
  return got == 0;
}

// The walk over an opened archive. With `readPassedMembers`, the data of
// every member passed over is read rather than skipped (see WalkAgain).
WalkResult Walk(archive* reader, bool readPassedMembers = false) {
  WalkResult walk;
  std::string& failure = walk.failure;  // why the last candidate, or the walk, gave nothing
  archive_entry* entry = nullptr;
  long looked = 0;
  for (;;) {
    if (readPassedMembers && entry != nullptr && !archive_entry_is_data_encrypted(entry) && !DrainMember(reader)) {
      failure = FailureOf(reader);
      break;
    }
    if (looked == kMaxArchiveEntriesLookedAt) {
      if (failure.empty()) failure = "no FILE_ID.DIZ in the first " + std::to_string(looked) + " entries";
      break;
    }
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      // A member already read whole stays good even when the rest is damaged.
      failure = FailureOf(reader);
      break;
    }
    ++looked;
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    MemberRank rank = RankOfPath(path);
    if (rank >= walk.best.rank) continue;
    std::string bytes;
    MemberRead read = ReadMemberData(reader, entry, bytes);
    if (!read.failure.empty()) {
      failure = read.failure;
      if (read.walkGoesOn) continue;
      walk.undecodedMember = path;
      break;
    }
    walk.best = Member{rank, path, std::move(bytes)};
    if (rank == MemberRank::TopDiz) break;
  }
  return walk;
}

WalkResult NotReadable(std::string why) {
  WalkResult walk;
  walk.failure = kNotReadable + why;
  return walk;
}

// libarchive 3.6 loses its place in a solid 7z folder when it skips a
// member a whole number of 64 KiB long: the next member's data then reads
// as "Truncated 7-Zip file body". So a 7z walk whose candidate's data
// could not be read is made again, reading the members it passes over
// instead of skipping them, which costs about what the skip did (a solid
// folder is decoded to skip in it). The second walk's result is taken
// when it found a better member; a truly damaged archive fails again.
bool WalkAgain(ArchiveKind kind, const WalkResult& walk) {
  return kind == ArchiveKind::SevenZip && !walk.undecodedMember.empty() && walk.failure.rfind(kNotReadable, 0) == 0;
}

WalkResult BetterWalk(WalkResult first, WalkResult again) {
  return again.best.rank < first.best.rank ? again : first;
}

WalkResult WalkBytes(std::string_view bytes) {
  auto walkOnce = [bytes](bool readPassedMembers) {
    ArchiveReader reader = NewReader(bytes);
    if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
      return NotReadable(ErrorText(reader.get()));
    }
    return Walk(reader.get(), readPassedMembers);
  };
  WalkResult walk = walkOnce(false);
  return WalkAgain(KindOfArchive(bytes), walk) ? BetterWalk(std::move(walk), walkOnce(true)) : walk;
}

WalkResult WalkFile(FileSource& source, off_t fileSize) {
  auto walkOnce = [&source, fileSize](bool readPassedMembers) {
    ArchiveReader reader;
    if (std::string failed = OpenFile(source, fileSize, reader); !failed.empty()) return NotReadable(failed);
    return Walk(reader.get(), readPassedMembers);
  };
  const ArchiveKind kind = KindOfArchive(FirstBlock(source));
  WalkResult walk = walkOnce(false);
  if (!WalkAgain(kind, walk) || !Rewind(source)) return walk;
  return BetterWalk(std::move(walk), walkOnce(true));
}

// A walk's result through the child's pipe: the rank as one byte, then
// each text with its length in four bytes before it.
void PutText(std::string& out, const std::string& text) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  out += text;
}

bool TakeText(std::string_view& in, std::string& text) {
  if (in.size() < 4) return false;
  std::size_t length = 0;
  for (int i = 0; i < 4; ++i) length |= std::size_t{static_cast<unsigned char>(in[i])} << (8 * i);
  in.remove_prefix(4);
  if (length > in.size()) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

std::string EncodeWalk(const WalkResult& walk) {
  std::string out(1, static_cast<char>(walk.best.rank));
  PutText(out, walk.best.name);
  PutText(out, walk.best.bytes);
  PutText(out, walk.failure);
  PutText(out, walk.undecodedMember);
  return out;
}

bool DecodeWalk(std::string_view in, WalkResult& walk) {
  if (in.empty() || static_cast<unsigned char>(in[0]) > static_cast<unsigned char>(MemberRank::None)) return false;
  walk.best.rank = static_cast<MemberRank>(in[0]);
  in.remove_prefix(1);
  return TakeText(in, walk.best.name) && TakeText(in, walk.best.bytes) && TakeText(in, walk.failure) &&
         TakeText(in, walk.undecodedMember) && in.empty();
}

// Whether the format's own tool may read what libarchive could not: the
// member's method, or the archive itself (not an encrypted member, nor one
// over a cap or the bounds).
bool NeedsTool(ArchiveKind kind, const WalkResult& walk) {
  if (kind != ArchiveKind::Zip && kind != ArchiveKind::Lzh) return false;
  if (walk.best.rank != MemberRank::None) return false;
  if (!walk.undecodedMember.empty()) return true;
  return walk.failure.rfind(kNotReadable, 0) == 0 && walk.failure.find("encrypted") == std::string::npos;
}

// The member through the kind's tool: the one libarchive named, or else
// FILE_ID.DIZ, then DESC.SDI. When the tool does no better, libarchive's
// reason stands, with the tool's absence added.
WalkResult WalkWithTool(ArchiveKind kind, const std::string& systemPath, const WalkResult& libarchiveWalk,
                        const ArchiveReading& reading) {
  const std::string& known = libarchiveWalk.undecodedMember;
  std::vector<std::string> names = {known};
  if (known.empty()) names = {kMemberNames[0], kMemberNames[1]};
  ToolResult tool = ReadMemberWithTool(kind, reading.tools, systemPath, names, reading.limits);
  WalkResult walk;
  if (tool.done) {
    walk.best = Member{RankOfPath(tool.memberName), tool.memberName, std::move(tool.bytes)};
    if (walk.best.rank == MemberRank::None) walk.best.rank = MemberRank::TopDiz;
  } else if (libarchiveWalk.failure.empty() || kind == ArchiveKind::Arc || kind == ArchiveKind::Arj) {
    walk.failure = tool.noTool ? std::string(KindName(kind)) + " archive, and " + tool.reason : tool.reason;
  } else {
    walk.failure = libarchiveWalk.failure;
    if (tool.noTool) walk.failure += ", and " + tool.reason;
  }
  return walk;
}

// The walk in a forked child within `limits`; its end, when it is killed
// or fails, becomes the reason.
WalkResult WalkInChild(FileSource& source, off_t fileSize, const ChildLimits& limits) {
  ChildLimits forResult = limits;
  forResult.outputBytes = kMaxDescriptionMemberBytes + 16 * 1024;  // the member, its name, the reasons
  ChildOutcome outcome = RunInChild([&] { return EncodeWalk(WalkFile(source, fileSize)); }, forResult);
  WalkResult walk;
  switch (outcome.end) {
    case ChildEnd::Exited:
      if (outcome.exitStatus == 0 && DecodeWalk(outcome.out, walk)) return walk;
      if (outcome.exitStatus == kChildOutOfMemory) {
        walk.failure = std::string(kTooLarge) + ": over " + std::to_string(limits.memoryBytes >> 20) + " MiB";
      } else {
        walk.failure = std::string(kNotReadable) + "the reader failed";
      }
      return walk;
    case ChildEnd::OverTime: walk.failure = std::string(kTooLarge) + ": over " + LimitText(limits); return walk;
    case ChildEnd::Signalled:
      if (outcome.signal == SIGXCPU || outcome.signal == SIGKILL) {
        walk.failure = std::string(kTooLarge) + ": over " + std::to_string(limits.cpuSeconds) + " s of CPU";
      } else {
        walk.failure = std::string(kNotReadable) + "the reader ended by signal " + std::to_string(outcome.signal);
      }
      return walk;
    case ChildEnd::OverOutput: walk.failure = kTooLarge; return walk;
    case ChildEnd::NotStarted: break;
  }
  walk.failure = std::string(kNotReadable) + "no reader could be started (" +
                 std::generic_category().message(outcome.startError) + ")";
  return walk;
}

}  // namespace

ArchiveDescription ReadArchiveDescription(FileSystem& fs, const std::string& systemPath, int maxLength,
                                          const ArchiveReading& reading) {
  // A DIZ line that is the archive's own name is a label.
  const std::string_view archiveName = std::string_view(systemPath).substr(systemPath.rfind('/') + 1);
  // O_NONBLOCK: a FIFO put in the file's place must not stall the run.
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return Finish(NotReadable(std::generic_category().message(-fd)), maxLength, archiveName);
  struct stat facts {};
  WalkResult walk;
  try {
    if (int r = fs.Fstat(fd, &facts); r < 0) {
      walk = NotReadable(std::generic_category().message(-r));
    } else if (!S_ISREG(facts.st_mode)) {
      walk = NotReadable("not a regular file");
    } else {
      FileSource source{&fs, fd};
      source.firstBlockBytes = ReadIntoBlock(source);
      source.firstBlockPending = true;
      const std::string_view head = FirstBlock(source);
      const ArchiveKind kind = KindOfArchive(head);
      if (kind == ArchiveKind::Arc || kind == ArchiveKind::Arj) {
        walk = WalkWithTool(kind, systemPath, {}, reading);  // libarchive reads neither
      } else {
        auto walkFile = [&] {
          return ReadableInProcess(kind, facts.st_size) ? WalkFile(source, facts.st_size)
                                                        : WalkInChild(source, facts.st_size, reading.limits);
        };
        walk = walkFile();
        // libarchive reads XMODEM's padding after an LZH archive as a header.
        if (kind == ArchiveKind::Lzh && walk.best.rank == MemberRank::None &&
            walk.failure.rfind(kNotReadable, 0) == 0) {
          if (off_t padding = CtrlZPadding(source, facts.st_size); padding > 0 && Rewind(source)) {
            source.end = facts.st_size - padding;
            walk = walkFile();
          }
        }
        if (NeedsTool(kind, walk)) walk = WalkWithTool(kind, systemPath, walk, reading);
      }
    }
  } catch (...) {
    fs.Close(fd);
    throw;
  }
  fs.Close(fd);
  return Finish(std::move(walk), maxLength, archiveName);
}

ArchiveDescription ReadArchiveDescriptionFromBytes(std::string_view bytes, int maxLength,
                                                   std::string_view archiveName) {
  return Finish(WalkBytes(bytes), maxLength, archiveName);
}

}  // namespace taglis
