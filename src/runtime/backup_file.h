#ifndef TAGLIS_RUNTIME_BACKUP_FILE_H_
#define TAGLIS_RUNTIME_BACKUP_FILE_H_

#include <string>

#include "platform/file_system.h"

namespace taglis {

// The backup's path beside a file: its last name with the extension BAK
// (or "bak" when that name has lower-case letters and no upper-case ones):
// MASTER.LST -> MASTER.BAK, master.lst -> master.bak, MASTER -> MASTER.BAK.
std::string BackupPathFor(const std::string& systemPath);

// Copies every byte of the open file `fd` (read from its start; its offset
// is left at the start) to the backup beside `systemPath`, replacing an
// older backup only once the new one is whole: written under a temporary
// name, fsync'ed, renamed, the directory fsync'ed. On any failure the
// temporary file is removed and FatalError is thrown (its path and
// systemPath those of the backup, `path` derived from `path` the same way,
// except for a failed seek or read of the file itself, which names the file);
// the file itself is never changed. A file whose own name is its backup's
// name is refused ("File already exists").
void WriteBackup(FileSystem& fs, int fd, const std::string& path, const std::string& systemPath, const char* site);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_BACKUP_FILE_H_
