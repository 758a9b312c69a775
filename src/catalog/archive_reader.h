// Internal to the catalog: the libarchive reader over a file source that the
// description of an archive and its whole test share. Nothing above the
// catalog includes this.
#ifndef TAGLIS_CATALOG_ARCHIVE_READER_H_
#define TAGLIS_CATALOG_ARCHIVE_READER_H_

#include <archive.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "catalog/archive_tools.h"
#include "platform/file_system.h"

namespace taglis::archive_reader {

inline constexpr std::size_t kReadBlockBytes = 64 * 1024;
inline constexpr off_t kReadInProcessBytes = 1 << 20;

struct ArchiveCloser {
  void operator()(archive* reader) const { archive_read_free(reader); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveCloser>;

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

// Each is described where it is defined (archive_reader.cc).
std::string ErrorText(archive* reader);
bool OutOfMemory(archive* reader);
bool StartsWith(std::string_view head, std::string_view signature);
ArchiveReader NewReader(std::string_view head);
std::string_view FirstBlock(const FileSource& source);
ssize_t ReadIntoBlock(FileSource& source);
std::string OpenFile(FileSource& source, off_t fileSize, ArchiveReader& reader);
bool Rewind(FileSource& source);
off_t CtrlZPadding(FileSource& source, off_t fileSize);
bool ReadableInProcess(ArchiveKind kind, off_t fileSize);

}  // namespace taglis::archive_reader

#endif  // TAGLIS_CATALOG_ARCHIVE_READER_H_
