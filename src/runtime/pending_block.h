#ifndef TAGLIS_RUNTIME_PENDING_BLOCK_H_
#define TAGLIS_RUNTIME_PENDING_BLOCK_H_

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace taglis {

// A block of whole lines on its way to the end of a file the program adds
// to (the master listing, the log): which file, where the block starts and
// its bytes. Noted beside the file before the write and cleared once the
// write is done, so that a run killed part way through leaves word of what
// it left unfinished; nothing else ever tells the program's own fragment
// from a last line a person typed without its line end.
struct PendingBlock {
  dev_t device = 0;
  ino_t inode = 0;
  off_t start = 0;
  std::string bytes;
  // Lines hidden behind a Ctrl-Z that an append took off the file until it
  // puts them back at its closing: a run killed meanwhile leaves them here
  // (and in the backup), for the next append to put back.
  std::string hiddenTail = {};
};

// The note's path: beside the file, its name behind a dot (which DOS
// programs do not list) and before ".taglis-pending":
// /board/MASTER.LST -> /board/.MASTER.LST.taglis-pending.
std::string PendingNotePath(const std::string& systemPath);

// Writes the note in place of any older one, which stays whole until the
// new one is (written under a temporary name, renamed); with `durable`, the
// note and its directory are fsync'ed before it returns. False when it
// could not be written (the older note, if any, stays): the block is then
// written without a note.
bool WritePendingNote(FileSystem& fs, const std::string& systemPath, const PendingBlock& block, bool durable);
// Removes the note; with `durable`, its directory is fsync'ed after. Errors
// are dropped: a note whose block is whole in the file says nothing.
void ClearPendingNote(FileSystem& fs, const std::string& systemPath, bool durable);
// The note beside the file; nothing when there is none or it is not whole.
std::optional<PendingBlock> ReadPendingNote(FileSystem& fs, const std::string& systemPath);

// The bytes of the open file `fd` that a noted block left unfinished: those
// from the block's start that equal the block's first bytes, when the block
// is not whole there. None (length 0) without a note, with a note of another
// file (device and inode) or one that does not fit the file, and when
// anything cannot be read: nothing is cut on a guess. The descriptor's
// offset is left anywhere.
struct UnfinishedBytes {
  off_t start = 0;
  off_t length = 0;
  // Bytes another program appended follow them, and the byte in front of
  // them ends no line: those bytes need a line end in front.
  bool lineEndAfter = false;
};
UnfinishedBytes FindUnfinishedBytes(FileSystem& fs, int fd, const std::string& systemPath);

// Cuts the bytes out of the file (opened for reading and writing, perhaps
// with O_APPEND): what followed them is put in their place, behind
// `lineEnd` when they need one. 0, or the -errno of the failing call.
int CutUnfinishedBytes(FileSystem& fs, int fd, const UnfinishedBytes& unfinished, const std::string& lineEnd);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_PENDING_BLOCK_H_
