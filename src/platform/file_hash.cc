#include "platform/file_hash.h"

// Implementation details: xxHash's XXH3 (Debian's libxxhash), streamed in
// 64 KiB reads so a file of any size costs one buffer; it runs at memory
// speed, so reading the file is the whole cost.

#include <fcntl.h>
#include <xxhash.h>

#include <memory>
#include <vector>

namespace taglis {

int HashFileBytes(FileSystem& fs, const std::string& path, std::uint64_t* hash) {
  std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t*)> state(XXH3_createState(), XXH3_freeState);
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return -ENOMEM;
  int fd = fs.Open(path, O_RDONLY, 0);
  if (fd < 0) return fd;
  std::vector<char> buffer(64 * 1024);
  int result = 0;
  for (;;) {
    ssize_t got = fs.Read(fd, buffer.data(), buffer.size());
    if (got < 0) result = static_cast<int>(got);
    if (got <= 0) break;
    XXH3_64bits_update(state.get(), buffer.data(), static_cast<std::size_t>(got));
  }
  fs.Close(fd);
  if (result == 0) *hash = XXH3_64bits_digest(state.get());
  return result;
}

}  // namespace taglis
