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
// out alone. Each flush is one write at the file's current end (sought under
// the lock), so a line another program appended meanwhile stays whole and a
// file cut short from outside gets no run of NUL bytes. After a failed or
// short write, or a failed seek, the file is cut back to where the flush
// began, so it never ends in part of a line; a cut that fails too is said in
// the failure's reason. Before each flush the path must still name the open
// file: records written to a listing that was removed or replaced (an
// editor's rename) would be lost.
//
// Opening for writing takes the lock before it empties the file: a second run
// on the same file is refused without touching the first run's records. When
// the former content is to be kept as a backup, it is copied out (and made
// durable) between taking the lock and emptying the file, so a backup that
// cannot be written leaves the file as it was. The failing step keeps the
// site of the opening, so the report's address is that of any failed open.
// Opening for appending changes nothing until the first bytes are written;
// only then are end marks behind the write position cut off, and a CR LF is
// put after a last line that has none, so the first new line starts a line
// of its own. Lines hidden behind the first Ctrl-Z (an older tool's) are
// never rewritten per record: the first write copies the whole file to its
// backup and only then cuts it at the Ctrl-Z; the Ctrl-Z and the hidden bytes
// go back behind the new lines when the file is closed, on every way out.
// Under a kill at any moment every byte is in the file or in the backup.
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

namespace taglis {

namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxTextLength = 32767;
constexpr int kEnd = -1;  // what Peek gives at a Ctrl-Z or the physical end
constexpr int kCR = 0x0D;
constexpr int kLF = 0x0A;
constexpr int kNUL = 0x00;
constexpr int kCtrlZ = 0x1A;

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
    file_.readBuffer.resize(kReadChunk);
    ssize_t n = files_.fs->Read(file_.fd, file_.readBuffer.data(), file_.readBuffer.size());
    if (n < 0) RaiseSystemFatal(*files_.fs, static_cast<int>(-n), file_.path, file_.systemPath, site_);
    file_.readPos = 0;
    file_.readEnd = static_cast<std::size_t>(n);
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

// Appending: where the new lines go and what must happen at the first
// write. Reads the whole file from its start, holding on only to what
// follows the first Ctrl-Z; a failing read throws FatalError.
void PrepareAppend(FileSystem& fs, OpenFile& f, const char* site) {
  std::vector<char> chunk(64 * 1024);
  off_t position = 0;
  off_t firstCtrlZ = -1;
  int lastByte = -1;  // the byte before the first Ctrl-Z, or the file's last
  bool hiddenData = false;
  std::string tail;
  if (off_t r = fs.Seek(f.fd, 0, SEEK_SET); r < 0)
    RaiseSystemFatal(fs, static_cast<int>(-r), f.path, f.systemPath, site);
  for (;;) {
    ssize_t n = fs.Read(f.fd, chunk.data(), chunk.size());
    if (n < 0) RaiseSystemFatal(fs, static_cast<int>(-n), f.path, f.systemPath, site);
    if (n == 0) break;
    std::size_t count = static_cast<std::size_t>(n);
    std::size_t i = 0;
    if (firstCtrlZ < 0) {
      const void* mark = std::memchr(chunk.data(), kCtrlZ, count);
      i = mark ? static_cast<std::size_t>(static_cast<const char*>(mark) - chunk.data()) : count;
      if (i > 0) lastByte = static_cast<unsigned char>(chunk[i - 1]);
      if (i < count) firstCtrlZ = position + static_cast<off_t>(i);
    }
    for (std::size_t j = i; j < count; ++j)
      if (chunk[j] != kCtrlZ && chunk[j] != kNUL) hiddenData = true;
    tail.append(chunk.data() + i, count - i);
    position += n;
  }
  f.writePos = firstCtrlZ >= 0 ? firstCtrlZ : position;
  f.sizeWhenRead = position;
  f.endMarkFound = firstCtrlZ >= 0;
  f.cutAtWritePos = firstCtrlZ >= 0 && !hiddenData;
  if (hiddenData) f.keptTail = std::move(tail);
  f.lineEndFirst = f.writePos > 0 && lastByte != kCR && lastByte != kLF;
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
    flags |= O_RDWR | O_CREAT;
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
    if (int r = fs.Lock(fd); r < 0) refuse(MessageForError(fs, -r, systemPath), -r);
  }

  OpenFile f;
  f.path = path;
  f.systemPath = systemPath;
  f.mode = mode;
  f.fd = fd;
  f.device = info.st_dev;
  f.inode = info.st_ino;
  if (mode == FileMode::Reading) {
    f.readBuffer.reserve(kReadChunk);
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
    if (int r = fs.Truncate(fd, 0); r < 0) refuse(MessageForError(fs, -r, systemPath), -r);
  } else {
    try {
      PrepareAppend(fs, f, site);
    } catch (const FatalError&) {
      fs.Close(fd);
      throw;
    }
  }
  files.slots[slot] = std::move(f);
  files.used[slot] = true;
  return TextFile{slot};
}

// Writes `bytes` at the descriptor's offset, all of them; the error number
// when that fails (0 on success). A write that takes nothing counts as a
// full disk.
int WriteAll(FileSystem& fs, int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = fs.Write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) return static_cast<int>(-n);
    if (n == 0) return ENOSPC;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

const char kRemovedOrReplaced[] = "removed or replaced while the run was on";

// A failure while writing: nothing more is written to the file.
[[noreturn]] void FailWriting(OpenFile& f, FatalError failure) {
  f.writeFailed = true;
  f.writeBuffer.clear();
  throw failure;
}

FatalError WriteFailure(FileSystem& fs, const OpenFile& f, int error, const char* site) {
  return FatalError{MessageForError(fs, error, f.systemPath), site, f.path, f.systemPath, error};
}

// Ends the run when the path no longer names the open file: it was removed,
// or another file was put in its place.
void RequireStillNamed(FileSystem& fs, OpenFile& f, const char* site) {
  struct stat now;
  int r = fs.Stat(f.systemPath, &now);
  if (r == -ENOENT || r == -ENOTDIR)
    FailWriting(f, FatalError{"File not found", site, f.path, f.systemPath, 0, kRemovedOrReplaced});
  if (r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
  if (now.st_dev != f.device || now.st_ino != f.inode)
    FailWriting(f, FatalError{kAccessError, site, f.path, f.systemPath, 0, kRemovedOrReplaced});
}

// Writes `bytes` at `start` (already sought); when that fails part way the
// file is cut back to `start` before the failure is raised.
void WriteWholeAt(FileSystem& fs, OpenFile& f, off_t start, const std::string& bytes, const char* site,
                  const char* cutFailedReason) {
  int error = WriteAll(fs, f.fd, bytes);
  if (error == 0) return;
  FatalError failure = WriteFailure(fs, f, error, site);
  if (fs.Truncate(f.fd, start) < 0) failure.reason = std::string(strerror(error)) + "; " + cutFailedReason;
  FailWriting(f, std::move(failure));
}

// Where the next bytes go: the file's current end, found under the lock.
off_t SeekToEnd(FileSystem& fs, OpenFile& f, const char* site) {
  off_t end = fs.Seek(f.fd, 0, SEEK_END);
  if (end < 0) FailWriting(f, WriteFailure(fs, f, static_cast<int>(-end), site));
  return end;
}

// Whether the file's byte before `end` (its current end, sought) is a line
// end; the descriptor's offset is `end` again afterwards. A file cut short
// from outside just now has its new end sought instead.
bool EndsInLineEnd(FileSystem& fs, OpenFile& f, off_t& end, const char* site) {
  if (off_t r = fs.Seek(f.fd, end - 1, SEEK_SET); r < 0)
    FailWriting(f, WriteFailure(fs, f, static_cast<int>(-r), site));
  char last = 0;
  ssize_t n = fs.Read(f.fd, &last, 1);
  if (n < 0) FailWriting(f, WriteFailure(fs, f, static_cast<int>(-n), site));
  if (n == 0) end = SeekToEnd(fs, f, site);
  return n == 0 || last == kCR || last == kLF;
}

// The first write of an append: backs up a file with hidden lines, cuts end
// marks (and hidden lines) off, and seeks to where the first new line goes:
// where the Ctrl-Z stood, or else the file's current end, so that a line
// another program appended since the opening stays. Returns that offset, and
// sets `lineEnd` to the CR LF an unended last line needs.
off_t PrepareFirstAppend(FileSystem& fs, OpenFile& f, const char* site, std::string& lineEnd) {
  if (!f.endMarkFound) {
    off_t end = SeekToEnd(fs, f, site);
    if (end > 0 && !EndsInLineEnd(fs, f, end, site)) lineEnd = "\r\n";
    return end;
  }
  // Another program that appended behind the Ctrl-Z since the opening has
  // left lines there that cutting at the mark would lose: the file is read
  // again, and they are kept as hidden lines.
  if (off_t end = SeekToEnd(fs, f, site); end != f.sizeWhenRead) {
    try {
      PrepareAppend(fs, f, site);
    } catch (FatalError& failure) {
      FailWriting(f, std::move(failure));
    }
  }
  if (!f.keptTail.empty()) {
    try {
      WriteBackup(fs, f.fd, f.path, f.systemPath, site);
    } catch (FatalError& failure) {
      FailWriting(f, std::move(failure));
    }
  }
  if (f.cutAtWritePos || !f.keptTail.empty()) {
    if (int r = fs.Truncate(f.fd, f.writePos); r < 0) FailWriting(f, WriteFailure(fs, f, -r, site));
    f.tailCut = !f.keptTail.empty();
  }
  if (off_t r = fs.Seek(f.fd, f.writePos, SEEK_SET); r < 0)
    FailWriting(f, WriteFailure(fs, f, static_cast<int>(-r), site));
  if (f.lineEndFirst) lineEnd = "\r\n";
  return f.writePos;
}

void Flush(TextFiles& files, OpenFile& f, const char* site) {
  if (f.writeFailed) f.writeBuffer.clear();
  if (f.writeBuffer.empty()) return;
  FileSystem& fs = *files.fs;
  RequireStillNamed(fs, f, site);
  std::string lineEnd;
  off_t start = f.mode == FileMode::Appending && !f.prepared ? PrepareFirstAppend(fs, f, site, lineEnd)
                                                             : SeekToEnd(fs, f, site);
  if (!lineEnd.empty()) f.writeBuffer.insert(0, lineEnd);
  WriteWholeAt(fs, f, start, f.writeBuffer, site, "the part written could not be cut off again");
  f.prepared = true;
  f.writeBuffer.clear();
}

// Closing an append that cut hidden lines off: the Ctrl-Z and the hidden
// bytes go back behind the new lines. When that fails they stay in the
// backup, which the failure names.
void PutBackHiddenLines(FileSystem& fs, OpenFile& f, const char* site) {
  if (!f.tailCut) return;
  f.tailCut = false;
  const std::string inBackup = "the lines hidden behind its Ctrl-Z are kept in " + BackupPathFor(f.systemPath);
  auto addReason = [&](FatalError& failure) {
    std::string why = failure.reason.empty() ? FailureReason(failure) : failure.reason;
    failure.reason = why + "; " + inBackup;
    throw failure;
  };
  try {
    RequireStillNamed(fs, f, site);
    off_t start = SeekToEnd(fs, f, site);
    WriteWholeAt(fs, f, start, f.keptTail, site, "the part of them written could not be cut off again");
  } catch (FatalError& failure) {
    addReason(failure);
  }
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
    if (c == kNUL) continue;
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
      PutBackHiddenLines(fs, f, "CloseFile.HiddenLines");
    } catch (FatalError& e) {
      if (!failure) failure = std::move(e);
    }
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
