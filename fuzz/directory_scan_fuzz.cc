// The directory scan over an in-memory file system. The input is lines:
// every line but the last makes an entry of the scanned directory /d ("f"
// and a name: a file of that many bytes as the name is long, "d" and a
// name: a directory), the last line is the name pattern ("*.ZIP", "A?.*").
// The real file system is never touched.
//
// Properties: the search ends; every name found is a regular file's with a
// valid 8.3 name, upper-cased, matching the pattern; no two names found are
// equal; of names that differ only in letter case only the byte-wise
// smallest is found, and the others are reported as passed over; the sizes
// are the files'.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/directory_scan.h"
#include "runtime/errors.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

std::string UpperCased(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taglis;
  std::vector<std::string> lines;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const std::string pattern = lines.back();
  lines.pop_back();
  if (pattern.find('/') != std::string::npos || pattern.find('\\') != std::string::npos ||
      pattern.find(':') != std::string::npos)
    return 0;

  MemoryFileSystem fs;
  fs.AddDirectory("/d");
  std::map<std::string, std::size_t> fileSizes;          // by name as listed
  std::map<std::string, std::string> smallestByUpper;    // regular files only
  for (const std::string& line : lines) {
    if (line.size() < 2) continue;
    std::string name = line.substr(1);
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
        name == ".." || fileSizes.count(name))
      continue;
    if (line[0] == 'f') {
      fs.AddFile("/d/" + name, std::string(name.size(), 'x'));
      fileSizes[name] = name.size();
    } else if (line[0] == 'd') {
      fs.AddDirectory("/d/" + name);
      fileSizes[name] = static_cast<std::size_t>(-1);
    }
  }
  for (const auto& [name, bytes] : fileSizes) {
    if (bytes == static_cast<std::size_t>(-1) || name[0] == '.') continue;
    auto [at, added] = smallestByUpper.emplace(UpperCased(name), name);
    if (!added && name < at->second) at->second = name;
  }

  DirectoryScan scan;
  EnvironmentLookup noDrives = [](const std::string&) { return std::optional<std::string>(); };
  std::set<std::string> found;
  std::size_t steps = 0;
  try {
    for (int r = FindFirst(scan, fs, noDrives, "/d/" + pattern, 0); r == 0; r = FindNext(scan)) {
      FUZZ_CHECK(++steps <= fileSizes.size());
      const std::string& name = scan.current.name;
      FUZZ_CHECK(IsValidDosName(name));
      FUZZ_CHECK(name == UpperCased(name));
      FUZZ_CHECK(MatchesDosPattern(UpperCased(pattern), name) || MatchesDosPattern(pattern, name));
      FUZZ_CHECK(found.insert(name).second);
      auto smallest = smallestByUpper.find(name);
      FUZZ_CHECK(smallest != smallestByUpper.end());
      FUZZ_CHECK(scan.current.size == fileSizes[smallest->second]);
    }
  } catch (const FatalError&) {
    // A name the mapper cannot look up is a failure, never a crash.
    return 0;
  }
  for (const PassedOverEntry& entry : scan.passedOver) {
    if (entry.reason != PassedOverEntry::Reason::SameNameOtherCase) continue;
    auto smallest = smallestByUpper.find(UpperCased(entry.name));
    FUZZ_CHECK(smallest != smallestByUpper.end() && smallest->second != entry.name);
    FUZZ_CHECK(found.count(UpperCased(entry.name)) == 1);
  }
  return 0;
}
