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
// A reader costs a zeroed state per format enabled, more than the walk of a
// small archive; so when the file's first bytes are the signature of one
// format (PK, 7z, Rar!, MSCF), only that format's readers are enabled, as no
// other could take the file. Any other start (an LHA header, a self-
// extracting MZ, bytes of no format) gets every reader of the list. The
// first block is read before the reader exists, for that test, and handed
// to libarchive as its first read; the block is never zero-filled. When
// that block holds the whole file, as it does for most uploads, libarchive
// reads it from memory: its ZIP reader otherwise seeks to the end and reads
// the start again several times, a system call each.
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
#include <new>
#include <system_error>

#include "catalog/diz_text.h"
#include "platform/child_process.h"

namespace taglis {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr off_t kReadInProcessBytes = 1 << 20;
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

// libarchive's words; some of its readers give up without any, and then the
// format is named (never "unknown error").
std::string ErrorText(archive* reader) {
  const char* message = archive_error_string(reader);
  if (message && *message) return message;
  const char* format = archive_format_name(reader);
  return std::string(format && *format ? format : "the archive") + " could not be read further";
}

// Whether libarchive gave up for an allocation that failed (a child's
// memory limit). Not every reader sets ENOMEM ("Couldn't allocate memory"
// comes with -1).
bool OutOfMemory(archive* reader) {
  return archive_errno(reader) == ENOMEM || ErrorText(reader).find("allocate memory") != std::string::npos;
}

// Why libarchive gave up: out of memory says the archive is too large,
// anything else that it is not readable.
std::string FailureOf(archive* reader) {
  if (OutOfMemory(reader)) return std::string(kTooLarge) + ": out of memory";
  return kNotReadable + ErrorText(reader);
}

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

bool StartsWith(std::string_view head, std::string_view signature) {
  return head.substr(0, signature.size()) == signature;
}

// A reader with the formats that could take an archive starting with `head`.
ArchiveReader NewReader(std::string_view head) {
  ArchiveReader reader(archive_read_new());
  if (!reader) throw std::bad_alloc();
  archive* r = reader.get();
  if (StartsWith(head, "PK")) {
    archive_read_support_format_zip(r);
  } else if (KindOfArchive(head) == ArchiveKind::SevenZip) {
    archive_read_support_format_7zip(r);
  } else if (StartsWith(head, "Rar!\x1A\x07")) {
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
  } else if (StartsWith(head, "MSCF")) {
    archive_read_support_format_cab(r);
  } else {
    archive_read_support_format_zip(r);
    archive_read_support_format_7zip(r);
    archive_read_support_format_lha(r);
    archive_read_support_format_cab(r);
    archive_read_support_format_rar(r);
    archive_read_support_format_rar5(r);
  }
  return reader;
}

// The file as libarchive's client: our descriptor, read through `fs`. The
// first block is read before libarchive's first read asks for it. With
// `end` set, libarchive sees the file as ending there (an archive without
// its padding); `position` is where it believes it is.
struct FileSource {
  FileSystem* fs;
  int fd;
  std::unique_ptr<char[]> block{new char[kReadBlockBytes]};
  ssize_t firstBlockBytes = 0;
  bool firstBlockPending = false;
  off_t end = -1;
  off_t position = 0;
};

// The file's first block, read before libarchive's first read.
std::string_view FirstBlock(const FileSource& source) {
  return {source.block.get(), static_cast<std::size_t>(source.firstBlockBytes > 0 ? source.firstBlockBytes : 0)};
}

// Up to a block into the source's buffer: its length, or -errno.
ssize_t ReadIntoBlock(FileSource& source) {
  for (;;) {
    ssize_t got = source.fs->Read(source.fd, source.block.get(), kReadBlockBytes);
    if (got != -EINTR) return got;
  }
}

la_ssize_t ReadBlock(archive* reader, void* data, const void** buffer) {
  auto* source = static_cast<FileSource*>(data);
  ssize_t got = source->firstBlockBytes;
  if (!source->firstBlockPending) got = ReadIntoBlock(*source);
  source->firstBlockPending = false;
  if (got < 0) {
    archive_set_error(reader, static_cast<int>(-got), "%s",
                      std::generic_category().message(static_cast<int>(-got)).c_str());
    return ARCHIVE_FATAL;
  }
  if (source->end >= 0 && source->position + got > source->end) {
    got = source->position < source->end ? source->end - source->position : 0;
    if (source->fs->Seek(source->fd, source->position + got, SEEK_SET) < 0) return ARCHIVE_FATAL;
  }
  source->position += got;
  *buffer = source->block.get();
  return got;
}

// A seek before the first block was handed out starts from the file's start,
// where libarchive believes it is.
bool ForgetFirstBlock(FileSource& source) {
  if (!source.firstBlockPending) return true;
  source.firstBlockPending = false;
  source.position = 0;
  return source.fs->Seek(source.fd, 0, SEEK_SET) == 0;
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<FileSource*>(data);
  if (!ForgetFirstBlock(*source)) return ARCHIVE_FATAL;
  off_t at;
  if (whence == SEEK_END && source->end >= 0) {
    at = source->fs->Seek(source->fd, source->end + static_cast<off_t>(offset), SEEK_SET);
  } else if (whence == SEEK_CUR) {
    at = source->fs->Seek(source->fd, source->position + static_cast<off_t>(offset), SEEK_SET);
  } else {
    at = source->fs->Seek(source->fd, static_cast<off_t>(offset), whence);
  }
  if (at < 0) return ARCHIVE_FATAL;
  source->position = at;
  return at;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
  auto* source = static_cast<FileSource*>(data);
  // 0 tells libarchive to read its way forward instead.
  if (!ForgetFirstBlock(*source)) return 0;
  if (source->fs->Seek(source->fd, source->position + static_cast<off_t>(request), SEEK_SET) < 0) return 0;
  source->position += static_cast<off_t>(request);
  return request;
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

// The file whose first block `source` holds, `fileSize` bytes in all,
// opened by a new reader: from memory when the block holds it whole, else
// through the file system. "" when it opened, else libarchive's words.
std::string OpenFile(FileSource& source, off_t fileSize, ArchiveReader& reader) {
  const std::string_view head = FirstBlock(source);
  reader = NewReader(head);
  int opened;
  if (source.firstBlockBytes >= 0 && source.firstBlockBytes == fileSize) {
    const std::size_t seen =
        source.end >= 0 && source.end < fileSize ? static_cast<std::size_t>(source.end) : head.size();
    opened = archive_read_open_memory(reader.get(), head.data(), seen);
  } else {
    archive_read_set_callback_data(reader.get(), &source);
    archive_read_set_read_callback(reader.get(), ReadBlock);
    archive_read_set_seek_callback(reader.get(), SeekTo);
    archive_read_set_skip_callback(reader.get(), SkipAhead);
    opened = archive_read_open1(reader.get());
  }
  return opened == ARCHIVE_OK ? "" : ErrorText(reader.get());
}

// The source back at the file's start, its first block read again.
bool Rewind(FileSource& source) {
  if (source.fs->Seek(source.fd, 0, SEEK_SET) != 0) return false;
  source.position = 0;
  source.firstBlockBytes = ReadIntoBlock(source);
  source.firstBlockPending = true;
  return source.firstBlockBytes >= 0;
}

// How many Ctrl-Z bytes (1 to 127, as XMODEM pads to 128) end the file; 0
// when none, or more than padding would be. The source is left as it was.
off_t CtrlZPadding(FileSource& source, off_t fileSize) {
  std::string tail;
  const std::string_view head = FirstBlock(source);
  if (static_cast<off_t>(head.size()) == fileSize) {
    tail = std::string(head.substr(head.size() > 128 ? head.size() - 128 : 0));
  } else if (fileSize > 128 && source.fs->Seek(source.fd, fileSize - 128, SEEK_SET) == fileSize - 128) {
    tail.resize(128);
    const ssize_t got = source.fs->Read(source.fd, tail.data(), tail.size());
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (source.fs->Seek(source.fd, source.firstBlockBytes, SEEK_SET) != source.firstBlockBytes) return 0;
  }
  off_t run = 0;
  while (run < static_cast<off_t>(tail.size()) && tail[tail.size() - 1 - static_cast<std::size_t>(run)] == '\x1A')
    ++run;
  return run >= 128 || run == static_cast<off_t>(tail.size()) ? 0 : run;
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

// Whether libarchive's cost over this file is bounded by its size, so that
// the run itself may read it (see the top of this file).
bool ReadableInProcess(ArchiveKind kind, off_t fileSize) {
  return fileSize <= kReadInProcessBytes && (kind == ArchiveKind::Zip || kind == ArchiveKind::Lzh);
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

namespace {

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
