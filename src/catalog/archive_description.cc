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

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

#include "catalog/diz_text.h"

namespace taglis {

namespace {

constexpr std::size_t kReadBlockBytes = 64 * 1024;
constexpr const char* kNotReadable = "archive not readable: ";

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

std::string ErrorText(archive* reader) {
  const char* message = archive_error_string(reader);
  return message ? message : "unknown error";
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
  } else if (StartsWith(head, "7z\xBC\xAF\x27\x1C")) {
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
// first block is read before libarchive's first read asks for it.
struct FileSource {
  FileSystem* fs;
  int fd;
  std::unique_ptr<char[]> block{new char[kReadBlockBytes]};
  ssize_t firstBlockBytes = 0;
  bool firstBlockPending = false;
};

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
  *buffer = source->block.get();
  return got;
}

// A seek before the first block was handed out starts from the file's start,
// where libarchive believes it is.
bool ForgetFirstBlock(FileSource& source) {
  if (!source.firstBlockPending) return true;
  source.firstBlockPending = false;
  return source.fs->Seek(source.fd, 0, SEEK_SET) == 0;
}

la_int64_t SeekTo(archive*, void* data, la_int64_t offset, int whence) {
  auto* source = static_cast<FileSource*>(data);
  if (!ForgetFirstBlock(*source)) return ARCHIVE_FATAL;
  off_t at = source->fs->Seek(source->fd, static_cast<off_t>(offset), whence);
  return at < 0 ? ARCHIVE_FATAL : at;
}

la_int64_t SkipAhead(archive*, void* data, la_int64_t request) {
  auto* source = static_cast<FileSource*>(data);
  // 0 tells libarchive to read its way forward instead.
  if (!ForgetFirstBlock(*source)) return 0;
  return source->fs->Seek(source->fd, static_cast<off_t>(request), SEEK_CUR) < 0 ? 0 : request;
}

struct Member {
  MemberRank rank = MemberRank::None;
  std::string name;
  std::string bytes;
};

struct MemberRead {
  std::string failure;      // "" when the bytes were read whole
  bool walkGoesOn = true;   // false once the reader's state cannot be trusted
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
      return {kNotReadable + ErrorText(reader), false};
    }
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxDescriptionMemberBytes) {
      bytes.clear();
      return {"member too large"};
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

ArchiveDescription Finish(Member best, std::string reason, int maxLength) {
  ArchiveDescription result;
  if (best.rank == MemberRank::None) {
    result.reason = std::move(reason);
    return result;
  }
  std::string description = DeriveDescription(best.bytes, maxLength);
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

// The walk over an opened archive.
ArchiveDescription FindDescription(archive* reader, int maxLength) {
  Member best;
  std::string failure;  // why the last candidate, or the walk, gave nothing
  archive_entry* entry = nullptr;
  long looked = 0;
  for (;;) {
    if (looked == kMaxArchiveEntriesLookedAt) {
      if (failure.empty()) failure = "no FILE_ID.DIZ in the first " + std::to_string(looked) + " entries";
      break;
    }
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      // A member already read whole stays good even when the rest is damaged.
      failure = kNotReadable + ErrorText(reader);
      break;
    }
    ++looked;
    const char* path = archive_entry_pathname(entry);
    if (path == nullptr || archive_entry_filetype(entry) != AE_IFREG) continue;
    MemberRank rank = RankOfPath(path);
    if (rank >= best.rank) continue;
    std::string bytes;
    MemberRead read = ReadMemberData(reader, entry, bytes);
    if (!read.failure.empty()) {
      failure = read.failure;
      if (read.walkGoesOn) continue;
      break;
    }
    best = Member{rank, path, std::move(bytes)};
    if (rank == MemberRank::TopDiz) break;
  }
  if (failure.empty()) failure = "no FILE_ID.DIZ";
  return Finish(std::move(best), std::move(failure), maxLength);
}

ArchiveDescription NotReadable(std::string why) {
  ArchiveDescription result;
  result.reason = kNotReadable + why;
  return result;
}

}  // namespace

ArchiveDescription ReadArchiveDescription(FileSystem& fs, const std::string& systemPath, int maxLength) {
  // O_NONBLOCK: a FIFO put in the file's place must not stall the run.
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return NotReadable(std::generic_category().message(-fd));
  struct stat facts {};
  ArchiveDescription result;
  if (int r = fs.Fstat(fd, &facts); r < 0) {
    result = NotReadable(std::generic_category().message(-r));
  } else if (!S_ISREG(facts.st_mode)) {
    result = NotReadable("not a regular file");
  } else {
    FileSource source{&fs, fd};
    source.firstBlockBytes = ReadIntoBlock(source);
    source.firstBlockPending = true;
    const std::string_view head(source.block.get(),
                                static_cast<std::size_t>(source.firstBlockBytes > 0 ? source.firstBlockBytes : 0));
    try {
      if (source.firstBlockBytes >= 0 && source.firstBlockBytes == facts.st_size) {
        result = ReadArchiveDescriptionFromBytes(head, maxLength);
      } else {
        ArchiveReader reader = NewReader(head);
        archive_read_set_callback_data(reader.get(), &source);
        archive_read_set_read_callback(reader.get(), ReadBlock);
        archive_read_set_seek_callback(reader.get(), SeekTo);
        archive_read_set_skip_callback(reader.get(), SkipAhead);
        result = archive_read_open1(reader.get()) != ARCHIVE_OK ? NotReadable(ErrorText(reader.get()))
                                                                 : FindDescription(reader.get(), maxLength);
      }
    } catch (...) {
      fs.Close(fd);
      throw;
    }
  }
  fs.Close(fd);
  return result;
}

ArchiveDescription ReadArchiveDescriptionFromBytes(std::string_view bytes, int maxLength) {
  ArchiveReader reader = NewReader(bytes);
  if (archive_read_open_memory(reader.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return NotReadable(ErrorText(reader.get()));
  }
  return FindDescription(reader.get(), maxLength);
}

}  // namespace taglis
