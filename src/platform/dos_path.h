#ifndef TAGLIS_PLATFORM_DOS_PATH_H_
#define TAGLIS_PLATFORM_DOS_PATH_H_

#include <functional>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace taglis {

// Looks up an environment variable; tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvironmentLookup ProcessEnvironment();

// The environment variable that names drive X's directory: TAGLIS_DRIVE_X,
// the letter upper-cased.
inline constexpr char kDriveVariablePrefix[] = "TAGLIS_DRIVE_";
std::string DriveVariable(char driveLetter);

// Maps a DOS-style path (drive letter, "\" or "/" separators, names in any
// letter case) to a path on this file system:
// - "X:" at the start maps to the directory in TAGLIS_DRIVE_X when that is
//   set; otherwise the drive is dropped ("C:\RBBS\" is "/RBBS/", "C:NAME" is
//   relative to the current directory).
// - "\" and "/" both separate components; the result uses "/".
// - Each component that does not exist as written is matched against the
//   directory's entries without regard to letter case; an exact match always
//   wins, and among several case-only matches the byte-wise smallest name is
//   taken. A component with no match at all is kept as written, and so is
//   everything after it (a file to be created gets its name as given).
// - A trailing separator is kept (a scan directory "C:\UP\" stays "/UP/").
// - A bare drive "X:" is the drive's directory, or "." without TAGLIS_DRIVE_X.
// An empty path maps to an empty path.
std::string MapDosPath(const std::string& dosPath, FileSystem& fs, const EnvironmentLookup& env);
// The same, and `*lookupError` tells whether the mapping can be trusted: 0, or
// the -errno of a directory listing that failed while a component was looked
// up (the path is then kept as written from that component on). Callers that
// act on the file report it rather than open a name that was never checked.
std::string MapDosPath(const std::string& dosPath, FileSystem& fs, const EnvironmentLookup& env,
                       int* lookupError);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_DOS_PATH_H_
