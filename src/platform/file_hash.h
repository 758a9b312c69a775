#ifndef TAGLIS_PLATFORM_FILE_HASH_H_
#define TAGLIS_PLATFORM_FILE_HASH_H_

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/file_identity.h"
#include "platform/file_system.h"

namespace taglis {

// How many bytes of file data a run may read to compare files, and how many
// it has read: a hole is never read and does not count.
struct ReadAllowance {
  std::uint64_t bound;
  std::uint64_t read = 0;
};

// A file open for reading its data, with what fstat told of it then.
struct OpenedFile {
  int fd = -1;
  FileId identity;
  std::uint64_t size = 0;
};

// How a read of file data ended: whole, on a failing call, or refused
// because it would have read past the allowance.
struct DataRead {
  int error = 0;              // the -errno of a failing call
  bool boundReached = false;  // nothing was read past the bound
  bool secondFailed = false;  // CompareFileData: `error` is the second file's
  bool whole() const { return error == 0 && !boundReached; }
};

// Opens `path` for reading: 0, or the -errno of a failing call (nothing
// left open).
int OpenFileData(FileSystem& fs, const std::string& path, OpenedFile* file);
void CloseFileData(FileSystem& fs, OpenedFile& file);

// A fast 64-bit hash (XXH3) of the bytes of `file`, read by its data only:
// the file goes in blocks of 64 KiB and a block of zeros only is passed
// over, so a hole (found with SEEK_DATA and SEEK_HOLE, never read) and
// written zeros hash alike. Equal hashes only suggest equal bytes;
// CompareFileData settles it.
DataRead HashFileData(FileSystem& fs, OpenedFile& file, ReadAllowance& allowance, std::uint64_t* hash);

// Whether `a` and `b` hold the same bytes: sizes first, then the blocks
// either one holds data in, side by side (a hole as zeros). `*same` is set
// when the read is whole.
DataRead CompareFileData(FileSystem& fs, OpenedFile& a, OpenedFile& b, ReadAllowance& allowance, bool* same);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_HASH_H_
