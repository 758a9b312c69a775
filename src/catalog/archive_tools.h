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
  bool encrypted = false;  // the tool needs a password for it
  bool noTool = false;     // the tool is not installed
};

// Reads the first of the names `candidates` that the archive at
// `systemPath` holds, in any letter case, through the kind's tool under
// `limits`: the archive's names are listed first (ARJ and ARC by their
// headers, LZH by libarchive; unzip -C matches any letter case itself), and
// the member is asked for by its stored name (`memberName`). A name that a tool could take as an option or
// a pattern (a leading "-", or one of "*?[]\") is never passed: it is
// refused with a reason.
ToolResult ReadMemberWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                              const std::vector<std::string>& candidates, const ChildLimits& limits);

// Tests the whole archive with the kind's tester (unzip -tqq, lha t,
// nomarch -t, arj t, 7z t). A tester that ran out of memory judges nothing
// (`damaged` stays false), nor one that wants a password (`encrypted`); 7z
// is not given a path it could take as a pattern. The reason of damage is
// the tester's own line that names the fault (and mostly the member).
ToolResult TestWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                        const ChildLimits& limits);

// 7z t as the second opinion on an archive of `kind` (ZIP, LZH, ARJ, 7z,
// and others 7z knows), as 7z reads it whatever its type.
ToolResult ConfirmWithSevenZip(const ArchiveTools& tools, const std::string& systemPath,
                               const ChildLimits& limits);

// The line of a tool's output (stdout, then stderr) that names its fault:
// not a banner, a member that tested good or a count of errors; blanks
// squeezed, at most 100 characters; "" when there is none. The archive's
// path in a line is no fault word.
std::string FaultLine(const std::string& out, const std::string& err, const std::string& archivePath = {});

}  // namespace taglis

#endif  // TAGLIS_CATALOG_ARCHIVE_TOOLS_H_
