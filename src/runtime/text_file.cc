#include "runtime/text_file.h"

// Implementation details.
//
// Reading goes through a buffer of the file's bytes; a reader only ever
// looks at the next byte (Peek) and then takes it or leaves it, so each read
// starts exactly where the previous one stopped. A Ctrl-Z is never taken: it
// reads as the end of the file, and nothing behind it is ever read. Runs of
// ordinary bytes (none that a reader treats specially) are taken straight from
// the buffer with TakeRun, since a category file is read for every file.
//
// A line or field longer than 32767 bytes keeps its first 32767 bytes; the
// rest of it is read and dropped, so a file of any line length loads in
// bounded memory.
//
// Writing collects whole lines in a 512-byte buffer that goes out when the
// next line would not fit, on FlushFile and on CloseFile; a longer line goes
// out alone. Each flush goes through the master listing's guard
// (master_listing_guard.h): one write at the file's current end, the path
// checked first, the file cut back after a failed write, and for an append
// the end mark, hidden lines, an unended last line and a block of ours left
// unfinished handled at the first write and on closing. A file read goes
// without that unfinished block, as the append will leave it.
//
// Opening for writing takes the lock before it empties the file: a second run
// on the same file is refused without touching the first run's records. When
// the former content is to be kept as a backup, it is copied out (and made
// durable) between taking the lock and emptying the file, so a backup that
// cannot be written leaves the file as it was. The failing step keeps the
// site of the opening, so the report's address is that of any failed open.
//
// Every file is opened with O_NONBLOCK, so that a FIFO given as a file never
// blocks the open; anything but a regular file is then refused.

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "runtime/backup_file.h"
#include "runtime/basic_number.h"
#include "runtime/errors.h"
#include "runtime/pending_block.h"

namespace taglis {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxTextLength = 32767;
constexpr int kEnd = -1;  // what Peek gives at a Ctrl-Z or the physical end
constexpr int kCR = kTextCR;
constexpr int kLF = kTextLF;
constexpr int kNUL = kTextNUL;
constexpr int kCtrlZ = kTextCtrlZ;

const char kBadNumber[] = "Bad file name or number";
const char kPastEnd[] = "Input past end of file";
const char kAccessError[] = "Path/File access error";

OpenFile& SlotOf(TextFiles& files, TextFile file, const char* site) {
  if (file.slot < 0 || file.slot >= kMaxOpenFiles || !files.used[file.slot]) RaiseFatal(kBadNumber, site);
  return files.slots[file.slot];
}

OpenFile& ReaderOf(TextFiles& files, TextFile file, const char* site) {
  OpenFile& f = SlotOf(files, file, site);
  if (f.mode != FileMode::Reading) RaiseFatal(kBadNumber, site);
  return f;
}

OpenFile& WriterOf(TextFiles& files, TextFile file, const char* site) {
  OpenFile& f = SlotOf(files, file, site);
  if (f.mode == FileMode::Reading) RaiseFatal(kBadNumber, site);
  return f;
}

// The next byte of a file being read, with one byte of look-ahead.
class ByteReader {
 public:
  ByteReader(TextFiles& files, OpenFile& file, const char* site) : files_(files), file_(file), site_(site) {}

  int Peek() {
    if (file_.readPos == file_.readEnd) Fill();
    if (file_.readPos == file_.readEnd) return kEnd;
    int c = file_.readBuffer[file_.readPos];
    return c == kCtrlZ ? kEnd : c;
  }
  void Take() { ++file_.readPos; }
  // Ends the run with a failure on this file that no system call caused.
  [[noreturn]] void Fail(const char* message) { RaiseFileFatal(message, site_, file_.path, file_.systemPath, 0); }
  // Appends the bytes from here up to the first one that `stop` picks, as
  // far as the buffer already holds them: the same bytes that Peek and Take
  // would append one by one, without a call per byte.
  template <typename Stop>
  void TakeRun(std::string& text, Stop stop) {
    if (file_.readPos == file_.readEnd) return;
    const std::uint8_t* begin = file_.readBuffer.data() + file_.readPos;
    const std::uint8_t* end = file_.readBuffer.data() + file_.readEnd;
    const std::uint8_t* p = begin;
    while (p != end && *p != kCtrlZ && !stop(*p)) ++p;
    std::size_t taken = static_cast<std::size_t>(p - begin);
    std::size_t room = kMaxTextLength - std::min(text.size(), kMaxTextLength);
    text.append(reinterpret_cast<const char*>(begin), std::min(taken, room));
    file_.readPos += taken;
  }
  void SkipSpaces() {
    while (Peek() == ' ') Take();
  }
  // Passes over the bytes equal to `skipped`, as far as the buffer holds
  // them: a sparse file's run of NULs costs no call per byte.
  void SkipRunOf(std::uint8_t skipped) {
    while (file_.readPos != file_.readEnd && file_.readBuffer[file_.readPos] == skipped) ++file_.readPos;
  }
  // After a field: one comma, or a CR with the LF right after it.
  void TakeFieldEnd() {
    int c = Peek();
    if (c == ',') {
      Take();
    } else if (c == kCR) {
      Take();
      if (Peek() == kLF) Take();
    }
  }

 private:
  void Fill() {
    if (file_.physicalEnd) return;
    if (file_.skipFrom >= 0 && file_.rawPos == file_.skipFrom) {
      // Our unfinished bytes are passed over, and read as what replaces them.
      file_.skipFrom = -1;
      if (off_t r = files_.fs->Seek(file_.fd, file_.skipTo, SEEK_SET); r < 0)
        RaiseSystemFatal(*files_.fs, static_cast<int>(-r), file_.path, file_.systemPath, site_);
      file_.rawPos = file_.skipTo;
      if (!file_.skipWith.empty()) {
        file_.readBuffer.assign(file_.skipWith.begin(), file_.skipWith.end());
        file_.readPos = 0;
        file_.readEnd = file_.readBuffer.size();
        return;
      }
    }
    std::size_t wanted = kReadChunk;
    if (file_.skipFrom >= 0) wanted = std::min(wanted, static_cast<std::size_t>(file_.skipFrom - file_.rawPos));
    file_.readBuffer.resize(kReadChunk);
    ssize_t n = files_.fs->Read(file_.fd, file_.readBuffer.data(), wanted);
    if (n < 0) RaiseSystemFatal(*files_.fs, static_cast<int>(-n), file_.path, file_.systemPath, site_);
    file_.readPos = 0;
    file_.readEnd = static_cast<std::size_t>(n);
    file_.rawPos += n;
    if (n == 0) file_.physicalEnd = true;
  }

  TextFiles& files_;
  OpenFile& file_;
  const char* site_;
};

void Append(std::string& text, int c) {
  if (text.size() < kMaxTextLength) text += static_cast<char>(c);
}

std::string ParentDirectory(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  std::size_t slash = path.find_last_of('/', end);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int FreeSlot(const TextFiles& files) {
  for (int i = 0; i < kMaxOpenFiles; ++i)
    if (!files.used[i]) return i;
  return -1;
}

enum class Backup { None, BeforeEmptying };

TextFile OpenIn(TextFiles& files, const std::string& path, FileMode mode, const char* site,
                Backup backup = Backup::None) {
  if (path.empty()) RaiseFatal(kBadNumber, site);
  int slot = FreeSlot(files);
  if (slot < 0) RaiseFatal("Too many files", site);
  FileSystem& fs = *files.fs;
  int lookupError = 0;
  std::string systemPath = MapDosPath(path, fs, files.env, &lookupError);
  if (systemPath.empty()) RaiseFatal(kBadNumber, site);
  // A directory that could not be listed leaves the name unchecked: opening
  // it as written could read or create some other file.
  if (lookupError < 0) RaiseSystemFatal(fs, -lookupError, path, systemPath, site);

  int flags = O_NONBLOCK;
  if (mode == FileMode::Reading)
    flags |= O_RDONLY;
  else if (mode == FileMode::Writing && backup == Backup::None)
    flags |= O_WRONLY | O_CREAT;  // emptied after the lock
  else if (mode == FileMode::Writing)
    flags |= O_RDWR | O_CREAT;  // read for the backup first
  else
    flags |= O_RDWR | O_CREAT | O_APPEND;  // each write at the end, whoever wrote last
  int fd = fs.Open(systemPath, flags, 0666);
  if (fd < 0) RaiseSystemFatal(fs, -fd, path, systemPath, site);
  auto refuse = [&](const std::string& message, int error) {
    fs.Close(fd);
    RaiseFileFatal(message, site, path, systemPath, error);
  };

  struct stat info;
  if (int r = fs.Fstat(fd, &info); r < 0) refuse(MessageForError(fs, -r, systemPath), -r);
  if (!S_ISREG(info.st_mode)) refuse(kAccessError, 0);
  if (mode != FileMode::Reading) {
    for (int i = 0; i < kMaxOpenFiles; ++i)
      if (files.used[i] && files.slots[i].device == info.st_dev && files.slots[i].inode == info.st_ino)
        refuse("File already open", 0);
    if (int r = fs.Lock(fd); r < 0) {
      fs.Close(fd);
      FatalError held{MessageForError(fs, -r, systemPath), site, path, systemPath, -r};
      if (r == -EWOULDBLOCK || r == -EAGAIN) held.kind = FailureKind::HeldByAnotherRun;
      throw held;
    }
  }

  OpenFile f;
  f.path = path;
  f.systemPath = systemPath;
  f.mode = mode;
  f.fd = fd;
  f.device = info.st_dev;
  f.inode = info.st_ino;
  f.noteBlocks = mode == FileMode::Appending || backup == Backup::BeforeEmptying;
  if (mode == FileMode::Reading) {
    f.readBuffer.reserve(kReadChunk);
    UnfinishedBytes ours = FindUnfinishedBytes(fs, fd, systemPath);
    if (off_t r = fs.Seek(fd, 0, SEEK_SET); r < 0)
      refuse(MessageForError(fs, static_cast<int>(-r), systemPath), static_cast<int>(-r));
    if (ours.length > 0) {
      f.skipFrom = ours.start;
      f.skipTo = ours.start + ours.length;
      if (ours.lineEndAfter) f.skipWith = "\r\n";
    }
  } else if (mode == FileMode::Writing) {
    // An empty file has nothing to keep: an older backup is worth more.
    if (backup == Backup::BeforeEmptying && info.st_size > 0) {
      try {
        WriteBackup(fs, fd, path, systemPath, "OpenForWriting.Backup");
      } catch (const FatalError&) {
        fs.Close(fd);
        throw;
      }
    }
    // A note of the former content would name bytes of the new one.
    if (backup == Backup::BeforeEmptying) ClearPendingNote(fs, systemPath, true);
    if (int r = fs.Truncate(fd, 0); r < 0) refuse(MessageForError(fs, -r, systemPath), -r);
  } else {
    try {
      f.append = ReadAppendGuard(fs, f, site);
    } catch (const FatalError&) {
      fs.Close(fd);
      throw;
    }
  }
  files.slots[slot] = std::move(f);
  files.used[slot] = true;
  return TextFile{slot};
}

void Flush(TextFiles& files, OpenFile& f, const char* site) {
  if (f.writeFailed) f.writeBuffer.clear();
  if (f.writeBuffer.empty()) return;
  try {
    WriteGuarded(*files.fs, f, f.mode == FileMode::Appending ? &f.append : nullptr, f.writeBuffer, site);
  } catch (const FatalError&) {
    f.writeBuffer.clear();
    throw;
  }
  f.writeBuffer.clear();
}

}  // namespace

std::string SystemPathOf(const TextFiles& files, TextFile file) {
  if (file.slot < 0 || file.slot >= kMaxOpenFiles || !files.used[file.slot]) return {};
  return files.slots[file.slot].systemPath;
}

void RaiseSystemFatal(FileSystem& fs, int error, const std::string& path, const std::string& systemPath,
                      const std::string& site) {
  if (error < 0) error = -error;
  RaiseFileFatal(MessageForError(fs, error, systemPath), site, path, systemPath, error);
}

std::string MessageForError(FileSystem& fs, int error, const std::string& systemPath) {
  if (error < 0) error = -error;
  switch (error) {
    case ENOENT: {
      if (systemPath.empty()) return kBadNumber;
      // Linux says ENOENT for a missing file and a missing directory alike.
      struct stat parent;
      bool parentIsDirectory = fs.Stat(ParentDirectory(systemPath), &parent) == 0 && S_ISDIR(parent.st_mode);
      return parentIsDirectory ? "File not found" : "Path not found";
    }
    case ENOTDIR:
    case ELOOP: return "Path not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENXIO:  // a FIFO without a reader, a device without its driver
    case ENODEV:
    case ENOLCK: return kAccessError;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
      return "Permission denied";
    case EMFILE:
    case ENFILE: return "Too many files";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return "Bad file name";
    case ENOMEDIUM:
    case ETIMEDOUT:
    case EHOSTDOWN: return "Disk not ready";
    case ENOMEM: return "Out of memory";
    default: return "Device I/O error";
  }
}

TextFile OpenForReading(TextFiles& files, const std::string& path) {
  return OpenIn(files, path, FileMode::Reading, "OpenForReading");
}

TextFile OpenForWriting(TextFiles& files, const std::string& path) {
  return OpenIn(files, path, FileMode::Writing, "OpenForWriting");
}

TextFile OpenForRewriting(TextFiles& files, const std::string& path) {
  return OpenIn(files, path, FileMode::Writing, "OpenForWriting", Backup::BeforeEmptying);
}

TextFile OpenForAppending(TextFiles& files, const std::string& path) {
  return OpenIn(files, path, FileMode::Appending, "OpenForAppending");
}

bool AtEnd(TextFiles& files, TextFile file) {
  ByteReader in(files, ReaderOf(files, file, "AtEnd"), "AtEnd");
  return in.Peek() == kEnd;
}

std::string ReadLine(TextFiles& files, TextFile file) {
  const char* site = "ReadLine";
  ByteReader in(files, ReaderOf(files, file, site), site);
  if (in.Peek() == kEnd) in.Fail(kPastEnd);
  std::string line;
  auto lineStop = [](std::uint8_t c) { return c == kCR || c == kLF || c == kNUL; };
  for (;;) {
    in.TakeRun(line, lineStop);
    int c = in.Peek();
    if (c == kEnd) break;
    in.Take();
    if (c == kCR) {
      if (in.Peek() == kLF) in.Take();
      break;
    }
    if (c == kNUL) {
      in.SkipRunOf(kNUL);
      continue;
    }
    Append(line, c);
    // A LF is a character of the line, and so is a CR right after it.
    if (c == kLF && in.Peek() == kCR) {
      in.Take();
      Append(line, kCR);
    }
  }
  return line;
}

std::string ReadTextField(TextFiles& files, TextFile file) {
  const char* site = "ReadTextField";
  ByteReader in(files, ReaderOf(files, file, site), site);
  in.SkipSpaces();
  if (in.Peek() == kEnd) in.Fail(kPastEnd);
  std::string field;
  if (in.Peek() == '"') {
    in.Take();
    auto quoteStop = [](std::uint8_t c) { return c == '"'; };
    for (;;) {
      in.TakeRun(field, quoteStop);
      int c = in.Peek();
      if (c == kEnd) break;
      in.Take();
      if (c == '"') break;
      Append(field, c);
    }
    in.SkipSpaces();
    in.TakeFieldEnd();
    return field;
  }
  auto fieldStop = [](std::uint8_t c) { return c == ',' || c == kCR || c == kLF || c == kNUL; };
  for (;;) {
    if (!field.empty()) in.TakeRun(field, fieldStop);  // blanks in front go one by one
    int c = in.Peek();
    if (c == kEnd) break;
    in.Take();
    if (c == ',') break;
    if (c == kCR) {
      if (in.Peek() == kLF) in.Take();
      break;
    }
    if (c == kLF) {
      // A LF is dropped; one followed by a CR joins the next line.
      if (in.Peek() == kCR) in.Take();
      continue;
    }
    if (c == kNUL) continue;
    if (field.empty() && (c == ' ' || c == '\t')) continue;  // blanks in front
    Append(field, c);
  }
  field.erase(field.find_last_not_of(' ') + 1);
  return field;
}

std::int16_t ReadIntegerField(TextFiles& files, TextFile file) {
  const char* site = "ReadIntegerField";
  ByteReader in(files, ReaderOf(files, file, site), site);
  in.SkipSpaces();
  if (in.Peek() == kEnd) in.Fail(kPastEnd);
  std::string field;
  for (int c = in.Peek(); c != kEnd && c != ' ' && c != ',' && c != kCR; c = in.Peek()) {
    in.Take();
    if (c != kNUL) Append(field, c);
  }
  in.SkipSpaces();
  in.TakeFieldEnd();
  ScannedNumber number = ScanNumber(field, /*allowHexOctal=*/false);
  if (!number.found) return 0;
  std::optional<std::int16_t> value = RoundToInteger16(number.value);
  if (!value) in.Fail("Overflow");
  return *value;
}

void WriteLine(TextFiles& files, TextFile file, std::initializer_list<Item> items) {
  OpenFile& f = WriterOf(files, file, "WriteLine");
  std::string line;
  for (const Item& item : items) line += ItemText(item);
  line += "\r\n";
  // The buffer holds whole lines only, so no line is ever split between two
  // writes.
  if (!f.writeBuffer.empty() && f.writeBuffer.size() + line.size() > kWriteBufferSize)
    Flush(files, f, "WriteLine.Flush");
  f.writeBuffer += line;
  if (f.writeBuffer.size() >= kWriteBufferSize) Flush(files, f, "WriteLine.Flush");
}

void FlushFile(TextFiles& files, TextFile file) { Flush(files, WriterOf(files, file, "FlushFile"), "FlushFile"); }

void WriteWholeLines(TextFiles& files, TextFile file, const std::string& lines) {
  const char* site = "WriteWholeLines";
  OpenFile& f = WriterOf(files, file, site);
  if (!f.writeBuffer.empty()) Flush(files, f, site);
  f.writeBuffer.append(lines);
  Flush(files, f, site);
}

void SyncOnClose(TextFiles& files, TextFile file) { WriterOf(files, file, "SyncOnClose").syncOnClose = true; }

void SyncFile(TextFiles& files, TextFile file) {
  OpenFile& f = WriterOf(files, file, "SyncFile");
  if (int r = files.fs->Sync(f.fd); r < 0)
    throw FatalError{MessageForError(*files.fs, r, f.systemPath), "SyncFile", f.path, f.systemPath, -r};
}

void CloseFile(TextFiles& files, TextFile& file) {
  if (file.slot < 0 || file.slot >= kMaxOpenFiles || !files.used[file.slot]) {
    file.slot = -1;
    return;
  }
  OpenFile& f = files.slots[file.slot];
  FileSystem& fs = *files.fs;
  std::optional<FatalError> failure;
  if (f.mode != FileMode::Reading) {
    try {
      Flush(files, f, "CloseFile.Flush");
    } catch (FatalError& e) {
      failure = std::move(e);
    }
    // Also after a failed write: the hidden lines belong in the file.
    try {
      if (!failure && f.mode == FileMode::Appending) FinishInterruptedAppend(fs, f, f.append, "CloseFile.HiddenLines");
      PutBackHiddenLines(fs, f, f.append, "CloseFile.HiddenLines");
    } catch (FatalError& e) {
      if (!failure) failure = std::move(e);
    }
    if (!failure && f.syncFailure) failure = std::move(*f.syncFailure);
    if (!failure && f.syncOnClose)
      if (int r = fs.Sync(f.fd); r < 0)
        failure = FatalError{MessageForError(fs, r, f.systemPath), "CloseFile.Sync", f.path, f.systemPath, -r};
  }
  int r = fs.Close(f.fd);
  if (r < 0 && f.mode != FileMode::Reading && !failure)
    failure = FatalError{MessageForError(fs, r, f.systemPath), "CloseFile", f.path, f.systemPath, -r};
  files.slots[file.slot] = OpenFile{};
  files.used[file.slot] = false;
  file.slot = -1;
  if (failure) throw *failure;
}

void CloseAllFiles(TextFiles& files) {
  for (int i = 0; i < kMaxOpenFiles; ++i) {
    if (!files.used[i]) continue;
    TextFile file{i};
    try {
      CloseFile(files, file);
    } catch (...) {
      // On the way out of a failed run: what could be closed is closed.
    }
    files.used[i] = false;
  }
}

bool CanOpenForReading(TextFiles& files, const std::string& path) {
  if (path.empty()) return false;
  FileSystem& fs = *files.fs;
  std::string systemPath = MapDosPath(path, fs, files.env);
  if (systemPath.empty()) return false;
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK, 0);
  if (fd < 0) return false;
  struct stat info;
  bool regular = fs.Fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  fs.Close(fd);
  return regular;
}

}  // namespace taglis
