// The DOS path mapper against an in-memory file system. The input is lines:
// every line but the last makes an entry ("d" and a path: a directory, "f"
// and a path: a file, anything else: nothing), the last line is the DOS path
// to map. The real file system is never touched.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/dos_path.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

std::optional<std::string> Drives(const std::string& variable) {
  if (variable == "TAGLIS_DRIVE_C") return std::string("/c");
  if (variable == "TAGLIS_DRIVE_D") return std::string("d/");
  if (variable == "TAGLIS_DRIVE_E") return std::string("/");
  if (variable == "TAGLIS_DRIVE_F") return std::string();
  return std::nullopt;
}

// A path the mapper must find again: no drive, no backslash (a separator to
// the mapper), no "." or ".." component.
bool IsPlainPath(const std::string& path) {
  if (path.empty() || path.find('\\') != std::string::npos) return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::string wrapped = "/" + path + "/";
  return wrapped.find("/./") == std::string::npos && wrapped.find("/../") == std::string::npos;
}

std::string UpperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// Notes every leading part of `path` by its upper-cased form; true when two
// names that differ only in letter case now stand in one directory, where the
// exact name wins over the case-folded one.
bool NoteCaseClash(const std::string& path, std::map<std::string, std::string>& byUpper) {
  bool clash = false;
  std::string prefix;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      prefix += "/" + path.substr(start, end - start);
      auto [at, added] = byUpper.emplace(UpperCased(prefix), prefix);
      if (!added && at->second != prefix) clash = true;
    }
    start = end + 1;
  }
  return clash;
}

void Run(const std::string& input) {
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = input.find('\n', start);
    lines.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string dosPath = lines.back();
  lines.pop_back();

  MemoryFileSystem fs;
  std::string lastFile;
  std::map<std::string, std::string> byUpper;
  bool caseClash = false;
  for (const std::string& line : lines) {
    if (line.size() < 2) continue;
    std::string path = line.substr(1);
    if (path.find('\\') != std::string::npos) continue;
    std::string wrapped = "/" + path + "/";
    if (wrapped.find("/./") != std::string::npos || wrapped.find("/../") != std::string::npos) continue;
    if (line[0] == 'd' || line[0] == 'f') caseClash |= NoteCaseClash(path, byUpper);
    if (line[0] == 'd') {
      fs.AddDirectory(path);
    } else if (line[0] == 'f') {
      fs.AddFile(path, "");
      if (fs.FileContents(path) && IsPlainPath(path)) lastFile = path;
    }
  }

  EnvironmentLookup env = Drives;
  std::string mapped = MapDosPath(dosPath, fs, env);
  FUZZ_CHECK(dosPath.empty() == mapped.empty());
  FUZZ_CHECK(mapped.find('\\') == std::string::npos);
  FUZZ_CHECK(MapDosPath("", fs, env).empty());

  // A file that exists is found under its own name, and under its name
  // upper-cased unless a name differing only in case stands in its way.
  if (!lastFile.empty()) {
    struct stat info;
    FUZZ_CHECK(fs.Lstat(MapDosPath(lastFile, fs, env), &info) == 0);
    if (!caseClash) FUZZ_CHECK(fs.Lstat(MapDosPath(UpperCased(lastFile), fs, env), &info) == 0);
  }
  FUZZ_CHECK(fs.openDescriptors() == 0);
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taglis::Run(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
