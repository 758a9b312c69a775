#ifndef TAGLIS_RUNTIME_TEXT_FILE_H_
#define TAGLIS_RUNTIME_TEXT_FILE_H_

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#include "platform/file_system.h"
#include "runtime/master_listing_guard.h"
#include "runtime/number_text.h"

namespace taglis {

enum class FileMode { Reading, Writing, Appending };

// The bytes a text file's readers and writers give a meaning: CR LF ends a
// line, a Ctrl-Z ends a file that is read, NUL bytes are dropped.
inline constexpr char kTextCR = 0x0D;
inline constexpr char kTextLF = 0x0A;
inline constexpr char kTextNUL = 0x00;
inline constexpr char kTextCtrlZ = 0x1A;

// A handle to one open text file of the run's open-file table.
struct TextFile {
  int slot = -1;
  bool IsOpen() const { return slot >= 0; }
};

inline constexpr std::size_t kWriteBufferSize = 512;
inline constexpr int kMaxOpenFiles = 4;

// One open file: its state between calls; which file it is, as every write
// checks it (master_listing_guard.h).
struct OpenFile : GuardedFile {
  FileMode mode = FileMode::Reading;
  // reading
  std::vector<std::uint8_t> readBuffer;
  std::size_t readPos = 0;
  std::size_t readEnd = 0;
  bool physicalEnd = false;
  // The bytes a block of ours left unfinished (pending_block.h), passed over
  // and read as `skipWith` in their place; none when skipFrom is -1.
  off_t rawPos = 0;  // the file offset of the next read
  off_t skipFrom = -1;
  off_t skipTo = -1;
  std::string skipWith;
  // writing and appending
  std::string writeBuffer;  // whole lines only: a record goes out in one write
  AppendGuard append;       // appending: what the first write and the closing must keep
  bool syncOnClose = false;
};

// Every file the run has open. Tests build one over a fake or fault-injecting
// file system; the program builds one over the real file system.
struct TextFiles {
  FileSystem* fs = nullptr;
  EnvironmentLookup env;
  OpenFile slots[kMaxOpenFiles];
  bool used[kMaxOpenFiles] = {};
};

// Opening. Paths are DOS-style and mapped by MapDosPath. Failures throw
// FatalError with the message of the standard table.
TextFile OpenForReading(TextFiles& files, const std::string& path);
// Opens or creates, takes an exclusive advisory lock ("Permission denied" if
// another process holds it), and only then discards the former content.
TextFile OpenForWriting(TextFiles& files, const std::string& path);
// The same, but once the lock is taken the former content is first copied to
// its backup beside the file (MASTER.LST -> MASTER.BAK, see backup_file.h),
// made durable, and a note of a block beside it (which would name bytes of
// the new content) is removed; a backup that cannot be written ends the run
// with the file untouched.
TextFile OpenForRewriting(TextFiles& files, const std::string& path);
// Opens or creates and locks; the first new line goes where the first Ctrl-Z
// stands, or else at the file's end at the time of the write (behind lines
// other programs appended meanwhile), and every later one at the file's end
// then. Nothing is changed until the first write. When lines are hidden
// behind the Ctrl-Z, that first write copies the whole file to its backup
// (MASTER.BAK beside MASTER.LST) and cuts the file at the Ctrl-Z; closing
// puts the Ctrl-Z and the hidden bytes back behind the new lines, once. A
// last line without its CR LF gets one in front of the first new line. The
// bytes that the note beside the file says a block of ours left unfinished
// (a run killed while it wrote) are copied to the backup the same way and
// cut out first. Each block written to a file opened this way, or by
// OpenForRewriting, is noted beside it while it is written.
TextFile OpenForAppending(TextFiles& files, const std::string& path);

// The readers take one text of at most 32767 bytes: the rest of a longer line
// or field is read and dropped. A file is read without the bytes that the
// note beside it says a block of ours left unfinished, as the next append
// leaves it. A read with nothing left ends the run with
// "Input past end of file" (callers test AtEnd first). NUL bytes are dropped,
// except inside double quotes, where a field is taken as it stands.
bool AtEnd(TextFiles& files, TextFile file);
std::string ReadLine(TextFiles& files, TextFile file);
std::string ReadTextField(TextFiles& files, TextFile file);
std::int16_t ReadIntegerField(TextFiles& files, TextFile file);

// Items one after another, then CR LF; through the 512-byte buffer, which
// only ever holds whole lines (a longer line goes out on its own).
void WriteLine(TextFiles& files, TextFile file, std::initializer_list<Item> items);
// Writes the buffer out now, in one write at the file's current end (the
// listing record writer calls it after every record), once it has made sure
// the path still names the open file. After a failed or short write, or a
// failed seek, the file is cut back to where these bytes began.
void FlushFile(TextFiles& files, TextFile file);
// Lines that each end in CR LF (a block of records), written out now as
// FlushFile writes the buffer: in one write at the file's current end, the
// path checked first, the file cut back to the block's start when the write
// fails. Whatever the buffer held goes out first.
void WriteWholeLines(TextFiles& files, TextFile file, const std::string& lines);
// Asks for the file's data to be made durable when it is closed (fsync).
void SyncOnClose(TextFiles& files, TextFile file);
// Makes what was written so far durable now (fsync), before a step that
// must not come before it; a failure throws FatalError naming the file.
void SyncFile(TextFiles& files, TextFile file);

// Writes out what is left, puts back hidden lines cut off behind a Ctrl-Z,
// and closes; closing a closed handle does nothing.
void CloseFile(TextFiles& files, TextFile& file);
// Closes every open file; never throws (errors while closing are dropped,
// since it runs on the way out of a failed run too).
void CloseAllFiles(TextFiles& files);

// The mapped path of an open file ("" for a handle that is not open).
std::string SystemPathOf(const TextFiles& files, TextFile file);

// Whether a path names a file that can be opened for reading now.
bool CanOpenForReading(TextFiles& files, const std::string& path);
// The message of the standard table for a failing system call on `systemPath`.
std::string MessageForError(FileSystem& fs, int error, const std::string& systemPath);
// Throws FatalError for a failing system call (`error`, either sign) on the
// file `path` (as given), mapped to `systemPath`.
[[noreturn]] void RaiseSystemFatal(FileSystem& fs, int error, const std::string& path,
                                   const std::string& systemPath, const std::string& site);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_TEXT_FILE_H_
