#ifndef TAGLIS_PLATFORM_FILE_FACTS_H_
#define TAGLIS_PLATFORM_FILE_FACTS_H_

#include <cstdint>
#include <string>

namespace taglis {

// The file being catalogued.
struct FileFacts {
  std::string name = std::string(12, ' ');  // exactly 12 bytes, blank-filled
  std::int16_t month = 0;
  std::int16_t day = 0;
  std::int16_t year = 1980;
  double size = 0;                    // bytes
  std::string dateText = "00-00-80";  // MM-DD-YY
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_FILE_FACTS_H_
