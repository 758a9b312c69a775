#ifndef TAGLIS_CATALOG_ARCHIVE_TOOLS_H_
#define TAGLIS_CATALOG_ARCHIVE_TOOLS_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"

namespace taglis {

// The kinds of archive that have a Debian extractor or tester, known by
// their first bytes (never by the file's extension).
enum class ArchiveKind { Other, Zip, Lzh, Arc, Arj, SevenZip };
ArchiveKind KindOfArchive(std::string_view head);
const char* KindName(ArchiveKind kind);  // "ZIP", "LZH", "ARC", "ARJ", "7Z"

// Where Debian's extractors are; a test points them elsewhere.
struct ArchiveTools {
  std::string unzip = "/usr/bin/unzip";      // unzip: ZIP shrink, reduce, implode
  std::string lha = "/usr/bin/lha";          // lhasa: LZH -lh1-
  std::string nomarch = "/usr/bin/nomarch";  // nomarch: ARC, ARK, PAK
  std::string arj = "/usr/bin/arj";          // arj: ARJ
  // p7zip-full: 7z, only as a tester (libarchive reads 7z); the program
  // itself, as /usr/bin/7z is a shell script that starts it.
  std::string sevenZip = "/usr/lib/p7zip/7z";
};

// What a tool made of one member, or of the whole archive.
struct ToolResult {
  bool done = false;       // the member read (`bytes`), or the archive tested good
  std::string memberName;  // the name that matched
  std::string bytes;       // the member's bytes, at most the output cap
  std::string reason;      // why not, when not done
  bool damaged = false;    // the tool said the archive is damaged (a test's verdict)
  bool noTool = false;     // the tool is not installed
};

// Reads the first of the names `candidates` that the archive at
// `systemPath` holds, through the kind's tool under `limits`. A name that a
// tool could take as an option or a pattern (a leading "-", or one of
// "*?[]\") is never passed: it is refused with a reason.
ToolResult ReadMemberWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                              const std::vector<std::string>& candidates, const ChildLimits& limits);

// Tests the whole archive with the kind's tester (unzip -tqq, lha t,
// nomarch -t, arj t, 7z t). A tester that ran out of memory judges nothing
// (`damaged` stays false); 7z is not given a path it could take as a
// pattern.
ToolResult TestWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                        const ChildLimits& limits);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_ARCHIVE_TOOLS_H_
