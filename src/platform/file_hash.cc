#include "platform/file_hash.h"

// Implementation details: xxHash's XXH3 (Debian's libxxhash), fed a block
// at a time so a file of any size costs two buffers; it runs at memory
// speed, so reading the file is the whole cost. A file goes in aligned
// blocks of 64 KiB: SEEK_DATA finds the next block that holds data and
// SEEK_HOLE where that data ends, so the blocks of a hole are never read
// (a hole shorter than a block, inside one, reads as the kernel's zeros).
// A file system that cannot tell (EINVAL) is data from end to end. Each
// block that holds a byte other than zero goes into the hash with its
// offset, so the hash depends on the bytes alone, not on where the holes
// happen to be.

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace taglis {

namespace {

constexpr std::uint64_t kBlock = 64 * 1024;

// The blocks of one open file in order, and where its data lies.
class DataBlocks {
 public:
  DataBlocks(FileSystem& fs, OpenedFile& file, ReadAllowance& allowance)
      : fs_(fs), file_(file), allowance_(allowance) {}

  // The first block at or after the block boundary `from` that holds data,
  // or the file's size when none does.
  DataRead Next(std::uint64_t from, std::uint64_t* block) {
    if (from >= file_.size) {
      *block = file_.size;
      return {};
    }
    if (askedFrom_ <= from && from <= answer_) {  // a hole already looked over
      *block = answer_;
      return {};
    }
    if (dataStart_ < from + kBlock && from < dataEnd_) {
      *block = from;
      return {};
    }
    askedFrom_ = from;
    position_ = kUnknown;  // both seeks move the offset
    const off_t data = fs_.Seek(file_.fd, static_cast<off_t>(from), SEEK_DATA);
    if (data == -ENXIO) {
      *block = answer_ = file_.size;
      return {};
    }
    if (data == -EINVAL) {
      dataStart_ = from;
      dataEnd_ = file_.size;
    } else if (data < 0) {
      return {static_cast<int>(data)};
    } else {
      const off_t hole = fs_.Seek(file_.fd, data, SEEK_HOLE);
      if (hole < 0 && hole != -EINVAL) return {static_cast<int>(hole)};
      dataStart_ = static_cast<std::uint64_t>(data);
      dataEnd_ = hole < 0 ? file_.size : std::min(file_.size, static_cast<std::uint64_t>(hole));
    }
    *block = answer_ = std::min(file_.size, dataStart_ - dataStart_ % kBlock);
    return {};
  }

  // The block at the block boundary `offset` into `buffer` (kBlock bytes):
  // `*length` the bytes read, short of a whole block only at the file's end
  // (or where it was cut since it was opened).
  DataRead Read(std::uint64_t offset, char* buffer, std::size_t* length) {
    const std::uint64_t wanted = std::min(kBlock, file_.size - offset);
    *length = 0;
    if (allowance_.bound - allowance_.read < wanted) return {0, true};
    if (position_ != offset) {
      if (off_t r = fs_.Seek(file_.fd, static_cast<off_t>(offset), SEEK_SET); r < 0) return {static_cast<int>(r)};
      position_ = offset;
    }
    while (*length < wanted) {
      const ssize_t got = fs_.Read(file_.fd, buffer + *length, wanted - *length);
      if (got < 0) return {static_cast<int>(got)};
      if (got == 0) break;
      *length += static_cast<std::size_t>(got);
    }
    allowance_.read += *length;
    position_ += *length;
    return {};
  }

 private:
  static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
  FileSystem& fs_;
  OpenedFile& file_;
  ReadAllowance& allowance_;
  std::uint64_t position_ = kUnknown;                // the descriptor's offset
  std::uint64_t dataStart_ = 0, dataEnd_ = 0;        // the data SEEK_DATA found last
  std::uint64_t askedFrom_ = kUnknown, answer_ = 0;  // Next's last seek and its block
};

bool AllZeros(const char* bytes, std::size_t length) {
  return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

}  // namespace

int OpenFileData(FileSystem& fs, const std::string& path, OpenedFile* file) {
  const int fd = fs.Open(path, O_RDONLY, 0);
  if (fd < 0) return fd;
  struct stat facts {};
  if (int r = fs.Fstat(fd, &facts); r < 0) {
    fs.Close(fd);
    return r;
  }
  *file = {fd, {facts.st_dev, facts.st_ino}, static_cast<std::uint64_t>(facts.st_size)};
  return 0;
}

void CloseFileData(FileSystem& fs, OpenedFile& file) {
  if (file.fd >= 0) fs.Close(file.fd);
  file.fd = -1;
}

DataRead HashFileData(FileSystem& fs, OpenedFile& file, ReadAllowance& allowance, std::uint64_t* hash) {
  std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(), XXH3_freeState);
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return {-ENOMEM};
  DataBlocks blocks(fs, file, allowance);
  std::vector<char> buffer(kBlock);
  for (std::uint64_t at = 0;;) {
    std::uint64_t block = 0;
    if (DataRead r = blocks.Next(at, &block); !r.whole()) return r;
    if (block >= file.size) break;
    std::size_t length = 0;
    if (DataRead r = blocks.Read(block, buffer.data(), &length); !r.whole()) return r;
    if (!AllZeros(buffer.data(), length)) {
      XXH3_64bits_update(state.get(), &block, sizeof block);
      XXH3_64bits_update(state.get(), buffer.data(), length);
    }
    at = block + kBlock;
  }
  *hash = XXH3_64bits_digest(state.get());
  return {};
}

DataRead CompareFileData(FileSystem& fs, OpenedFile& a, OpenedFile& b, ReadAllowance& allowance, bool* same) {
  *same = false;
  if (a.size != b.size) return {};
  DataBlocks blocksA(fs, a, allowance), blocksB(fs, b, allowance);
  std::vector<char> bufferA(kBlock), bufferB(kBlock);
  for (std::uint64_t at = 0;;) {
    std::uint64_t blockA = 0, blockB = 0;
    if (DataRead r = blocksA.Next(at, &blockA); !r.whole()) return r;
    if (DataRead r = blocksB.Next(at, &blockB); !r.whole()) return {r.error, r.boundReached, true};
    const std::uint64_t block = std::min(blockA, blockB);
    if (block >= a.size) break;
    // A block in a hole of one file reads as zeros: its size in zeros.
    std::size_t lengthA = std::min(kBlock, a.size - block), lengthB = lengthA;
    if (blockA != block)
      std::fill(bufferA.begin(), bufferA.end(), 0);
    else if (DataRead r = blocksA.Read(block, bufferA.data(), &lengthA); !r.whole())
      return r;
    if (blockB != block)
      std::fill(bufferB.begin(), bufferB.end(), 0);
    else if (DataRead r = blocksB.Read(block, bufferB.data(), &lengthB); !r.whole())
      return {r.error, r.boundReached, true};
    if (lengthA != lengthB || std::memcmp(bufferA.data(), bufferB.data(), lengthA) != 0) return {};
    at = block + kBlock;
  }
  *same = true;
  return {};
}

}  // namespace taglis
