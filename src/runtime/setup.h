#ifndef TAGLIS_RUNTIME_SETUP_H_
#define TAGLIS_RUNTIME_SETUP_H_

#include <cstdint>
#include <string>

namespace taglis {

// The ten values of the setup file, in the order of its lines: a plain
// record that the modules above this floor receive as a value. The file
// itself is read and written by the board floor (board/setup_file.h).
struct Setup {
  // Stored as read or typed; a negative value gives records an empty
  // description field and makes taking a listed description fail.
  std::int16_t maxDescriptionLength = 0;
  std::string masterListingPath;
  std::string uploadedListingPath;
  std::string operatingMode;
  std::string categoryFilePath;
  std::string downloadDirectory;
  std::string uploadDirectory;
  std::string batchDescription;
  std::string defaultCategory;
  std::string defaultExtension;
  bool operator==(const Setup&) const = default;
};

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_SETUP_H_
