#ifndef TAGLIS_PLATFORM_FILE_HASH_H_
#define TAGLIS_PLATFORM_FILE_HASH_H_

#include <cstdint>
#include <string>

#include "platform/file_system.h"

namespace taglis {

// A fast 64-bit hash (XXH3) of the bytes of the file at `path`, read once
// from start to end: 0 with `*hash` set, or the -errno of a failing call.
// Equal hashes only suggest equal bytes; CompareFileBytes settles it.
int HashFileBytes(FileSystem& fs, const std::string& path, std::uint64_t* hash);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_HASH_H_
