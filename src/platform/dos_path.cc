#include "platform/dos_path.h"

// Implementation details: a path is resolved one component at a time against
// the directory reached so far, through the FileSystem interface only (so the
// mapping runs the same on the in-memory fake). A component that exists as
// written costs one Lstat; only a missing one lists its directory. Letter case
// is folded for a to z alone, the same upper-casing the rest of the program
// uses, so bytes of code page 437 above 0x7F must match exactly.
//
// A bare drive ("C:") with no TAGLIS_DRIVE_C names the current directory, ".".

#include <cstdlib>
#include <vector>

namespace taglis {

namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The entry of `directory` that `name` stands for when letter case is not
// told apart: the exact name if listed, else the byte-wise smallest of the
// case-only matches; nothing when there is none.
std::optional<std::string> MatchIgnoringCase(FileSystem& fs, const std::string& directory,
                                             const std::string& name, int* lookupError) {
  std::vector<std::string> entries;
  if (int r = fs.ListDirectory(directory.empty() ? "." : directory, &entries); r < 0) {
    *lookupError = r;
    return std::nullopt;
  }
  std::optional<std::string> best;
  for (const std::string& entry : entries) {
    if (entry == name) return entry;
    if (SameIgnoringCase(entry, name) && (!best || entry < *best)) best = entry;
  }
  return best;
}

}  // namespace

EnvironmentLookup ProcessEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::string DriveVariable(char driveLetter) { return kDriveVariablePrefix + std::string(1, FoldCase(driveLetter)); }

std::string MapDosPath(const std::string& dosPath, FileSystem& fs, const EnvironmentLookup& env) {
  int lookupError = 0;
  return MapDosPath(dosPath, fs, env, &lookupError);
}

std::string MapDosPath(const std::string& dosPath, FileSystem& fs, const EnvironmentLookup& env,
                       int* lookupError) {
  *lookupError = 0;
  if (dosPath.empty()) return "";
  std::string rest = dosPath;
  std::string result;  // the resolved part, ending with "/" unless empty
  if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
    std::string variable = DriveVariable(rest[0]);
    rest.erase(0, 2);
    std::optional<std::string> drive = env ? env(variable) : std::nullopt;
    if (drive && !drive->empty()) {
      // The drive's directory is a path of this system, taken as it is; the
      // rest, rooted or not, lies under it.
      result = *drive;
      if (result.back() != '/') result += '/';
      while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.erase(0, 1);
      if (rest.empty()) return *drive;
    }
  }
  if (rest.empty()) return ".";
  for (char& c : rest)
    if (c == '\\') c = '/';
  if (result.empty() && rest.front() == '/') result.push_back('/');

  std::vector<std::string> components;
  for (std::size_t start = 0; start < rest.size();) {
    std::size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    if (end > start) components.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  bool trailingSeparator = rest.back() == '/';

  bool matching = true;
  for (std::size_t i = 0; i < components.size(); ++i) {
    std::string name = components[i];
    if (matching) {
      struct stat info;
      if (fs.Lstat(result + name, &info) < 0) {
        std::optional<std::string> match = MatchIgnoringCase(fs, result, name, lookupError);
        if (match) name = *match;
        else matching = false;  // kept as written from here on
      }
    }
    result += name;
    if (i + 1 < components.size() || trailingSeparator) result += '/';
  }
  return result;
}

}  // namespace taglis
