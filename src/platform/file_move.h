#ifndef TAGLIS_PLATFORM_FILE_MOVE_H_
#define TAGLIS_PLATFORM_FILE_MOVE_H_

#include <string>

#include "platform/file_system.h"

namespace taglis {

// The name a move across file systems copies to first, in the directory it
// moves into: a hidden name, which no scan visits.
std::string MoveTemporaryName(const std::string& toName);

// Moves the file `from` into the directory `toDirectory` (a system path) as
// `toName`, never replacing a file there, so that at every moment the file
// stands whole under one of its two names: on one file system a rename;
// across two a copy to the temporary name in `toDirectory`, fsync, a rename
// into place, an fsync of the directory, and only then `from` removed.
// Returns 0, or the -errno of the call that failed (-EEXIST when the name is
// taken, -EAGAIN when the file changed while it was copied); on a failure
// before the rename into place the copy is removed.
// After a rename (`*renamed` set) the two directories are not yet synced:
// a caller that moves many files syncs them once (SyncMoveDirectories),
// since a directory fsync per file would be most of the cost.
int MoveFileInto(FileSystem& fs, const std::string& from, const std::string& toDirectory, const std::string& toName,
                 bool* renamed);
// The fsync of both directories after renames, so the moves are on disk.
int SyncMoveDirectories(FileSystem& fs, const std::string& fromPath, const std::string& toDirectory);

// Whether the files `a` and `b` hold the same bytes: sizes first, then the
// bytes side by side. 0 with `*same` set, or the -errno of a failing call.
int CompareFileBytes(FileSystem& fs, const std::string& a, const std::string& b, bool* same);

// Whether `to` is a copy of `from` that a move left whole: both regular
// files (not links), two files (device and inode differ), the same bytes.
// A name that leads to `from` itself (a link, a second name of its inode)
// is no copy. 0 with `*whole` set, or the -errno of a failing call.
int IsWholeCopyOf(FileSystem& fs, const std::string& from, const std::string& to, bool* whole);

// Ends a move across file systems that stopped after the copy took its name
// (both files whole): `from` is removed when `to` is a whole copy of it
// (IsWholeCopyOf), never when `to` is `from` by another name. 0 when removed
// or when it is not (`*removed` tells), else -errno.
int FinishInterruptedMove(FileSystem& fs, const std::string& from, const std::string& to, bool* removed);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_MOVE_H_
