// The libarchive reader over a file that both the description and the whole
// test use: a reader with only the formats' readers a file could need, and
// the file as its client, read through the FileSystem interface.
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

#include "catalog/archive_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <new>
#include <system_error>

namespace taglis::archive_reader {

namespace {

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

}  // namespace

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

// Whether libarchive's cost over this file is bounded by its size, so that
// the run itself may read it (see the top of archive_description.cc).
bool ReadableInProcess(ArchiveKind kind, off_t fileSize) {
  return fileSize <= kReadInProcessBytes && (kind == ArchiveKind::Zip || kind == ArchiveKind::Lzh);
}

}  // namespace taglis::archive_reader
