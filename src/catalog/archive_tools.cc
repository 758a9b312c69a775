#include "catalog/archive_tools.h"

// Implementation details: each tool runs as a fixed argument list (never a
// shell), in its own empty folder, within the limits of
// platform/child_process.h. The names passed are the member names we look
// for or the one libarchive listed; every tool reads the names after the
// archive as patterns (and unzip takes "-x" and "-d" even there), so a name
// that starts with "-" or holds a pattern character is never passed. Tools
// that write only to disk (lha, arj) extract into their folder, whose one
// file is then read (RLIMIT_FSIZE stops it at the cap); unzip and nomarch
// print the member on stdout. lhasa and nomarch show DOS names in lower
// case and match them so, and arj matches names exactly: so each name is
// tried as given, then in lower case. A tool's status that means "no such
// member" (unzip 11, arj 1) is told from damage by its empty output.
// 7z only tests (libarchive reads every 7z member): it expands "*" and "?"
// even in the archive's name, so such a name is never passed; its status 2
// also comes with "Can't allocate required memory", a limit, not damage.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace taglis {

namespace {

struct ToolCommand {
  const std::string* program;
  const char* name;   // the program's name, for the reasons
  int noMatchStatus;  // its exit status when no member matched
  bool readsMembers;  // false for a tool used only to test
};

ToolCommand CommandOf(ArchiveKind kind, const ArchiveTools& tools) {
  switch (kind) {
    case ArchiveKind::Zip: return {&tools.unzip, "unzip", 11, true};
    case ArchiveKind::Lzh: return {&tools.lha, "lha", 0, true};
    case ArchiveKind::Arc: return {&tools.nomarch, "nomarch", 0, true};
    case ArchiveKind::Arj: return {&tools.arj, "arj", 1, true};
    case ArchiveKind::SevenZip: return {&tools.sevenZip, "7z", 0, false};
    case ArchiveKind::Other: break;
  }
  return {nullptr, "", 0, false};
}

// The archive's path as the tool, in its own folder, must see it: absolute,
// so that it is also never taken for an option.
std::string PathArgument(const std::string& systemPath) {
  if (!systemPath.empty() && systemPath[0] == '/') return systemPath;
  std::error_code error;
  std::string absolute = std::filesystem::absolute(systemPath, error).string();
  return error ? "./" + systemPath : absolute;
}

bool SafeMemberName(const std::string& name) {
  if (name.empty() || name[0] == '-') return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F || c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') return false;
  return true;
}

ProgramRun ExtractRun(ArchiveKind kind, const ToolCommand& tool, const std::string& path,
                      const std::string& member) {
  switch (kind) {
    case ArchiveKind::Zip: return {*tool.program, {"-p", "-C", "-qq", path, member}};
    case ArchiveKind::Lzh: return {*tool.program, {"-eiq", path, member}, true};
    case ArchiveKind::Arc: return {*tool.program, {"-p", path, member}};
    default: return {*tool.program, {"e", "-y", "-i", path, member}, true};  // arj
  }
}

ProgramRun TestRun(ArchiveKind kind, const ToolCommand& tool, const std::string& path) {
  switch (kind) {
    case ArchiveKind::Zip: return {*tool.program, {"-tqq", path}};
    case ArchiveKind::Lzh: return {*tool.program, {"-tq", path}};
    case ArchiveKind::Arc: return {*tool.program, {"-t", path}};
    // As a 7z, whatever else 7z could open it as; no progress, nothing on
    // stdout (its errors go to stderr), and a password given, so that an
    // encrypted archive asks for none.
    case ArchiveKind::SevenZip:
      return {*tool.program, {"t", "-t7z", "-bd", "-bso0", "-bsp0", "-p-", "-y", "--", path}};
    default: return {*tool.program, {"t", "-i", "-y", path}};  // arj
  }
}

bool HoldsPatternCharacter(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// Whether the tester stopped for want of memory (a child's limit).
bool TesterOutOfMemory(ArchiveKind kind, const ChildOutcome& outcome) {
  if (kind != ArchiveKind::SevenZip) return false;
  return outcome.exitStatus == 8 || outcome.err.find("allocate") != std::string::npos;
}

std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The tool's first line that says something, its control bytes as blanks,
// cut to a readable length.
std::string FirstWords(const std::string& out, const std::string& err) {
  for (const std::string* text : {&out, &err}) {
    std::size_t start = 0;
    while (start < text->size()) {
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(start, end - start);
      start = end + 1;
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
      std::size_t first = line.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      line = line.substr(first, line.find_last_not_of(' ') + 1 - first);
      return line.size() > 100 ? line.substr(0, 100) : line;
    }
  }
  return "";
}

// The reason for a tool's run that ended other than by exiting; "" when it
// exited.
std::string AbnormalEnd(const ChildOutcome& outcome, const ToolCommand& tool, const ChildLimits& limits,
                        ToolResult& result) {
  switch (outcome.end) {
    case ChildEnd::Exited: return "";
    case ChildEnd::NotStarted:
      result.noTool = outcome.programMissing;
      if (result.noTool) return std::string(tool.name) + " is not installed";
      return std::string(tool.name) + " could not be started (" + std::strerror(outcome.startError) + ")";
    case ChildEnd::OverTime:
      return std::string("archive too large to read: ") + tool.name + " took over " + LimitText(limits);
    case ChildEnd::OverOutput: return "member too large";
    case ChildEnd::Signalled: break;
  }
  return std::string("archive not readable: ") + tool.name + " ended by signal " + std::to_string(outcome.signal);
}

}  // namespace

ArchiveKind KindOfArchive(std::string_view head) {
  auto byte = [&head](std::size_t at) { return at < head.size() ? static_cast<unsigned char>(head[at]) : 0; };
  if (head.substr(0, 4) == "PK\x03\x04" || head.substr(0, 4) == "PK\x05\x06") return ArchiveKind::Zip;
  if (byte(2) == '-' && byte(3) == 'l' && (byte(4) == 'h' || byte(4) == 'z') && byte(6) == '-') {
    return ArchiveKind::Lzh;
  }
  if (byte(0) == 0x60 && byte(1) == 0xEA) return ArchiveKind::Arj;
  if (head.substr(0, 6) == "7z\xBC\xAF\x27\x1C") return ArchiveKind::SevenZip;
  // ARC: 0x1A, a method (1 to 11 for ARC and PAK, up to 0x16 for ARK), then
  // the member's name.
  if (byte(0) == 0x1A && byte(1) >= 1 && byte(1) <= 0x16 && byte(2) > 0x20 && byte(2) < 0x7F) {
    return ArchiveKind::Arc;
  }
  return ArchiveKind::Other;
}

const char* KindName(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::Zip: return "ZIP";
    case ArchiveKind::Lzh: return "LZH";
    case ArchiveKind::Arc: return "ARC";
    case ArchiveKind::Arj: return "ARJ";
    case ArchiveKind::SevenZip: return "7Z";
    case ArchiveKind::Other: break;
  }
  return "other";
}

ToolResult ReadMemberWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                              const std::vector<std::string>& candidates, const ChildLimits& limits) {
  ToolResult result;
  const ToolCommand tool = CommandOf(kind, tools);
  if (!tool.program || !tool.readsMembers) {
    result.reason = "no tool reads this archive";
    return result;
  }
  const std::string path = PathArgument(systemPath);
  std::vector<std::string> tried;
  for (const std::string& given : candidates) {
    for (const std::string& name : {given, LowerCase(given)}) {
      if (std::find(tried.begin(), tried.end(), name) != tried.end()) continue;
      tried.push_back(name);
      if (!SafeMemberName(name)) {
        result.reason = std::string("member name not passed to ") + tool.name +
                        ": it could be taken as an option or a pattern";
        continue;
      }
      ChildOutcome outcome = RunProgram(ExtractRun(kind, tool, path, name), limits);
      if (std::string why = AbnormalEnd(outcome, tool, limits, result); !why.empty()) {
        result.reason = why;
        return result;
      }
      if (outcome.exitStatus == 0 && !outcome.out.empty()) {
        result.done = true;
        result.memberName = name;
        result.bytes = std::move(outcome.out);
        result.reason.clear();
        return result;
      }
      if (outcome.exitStatus != 0 && outcome.exitStatus != tool.noMatchStatus) {
        result.reason = std::string("archive not readable: ") + tool.name + " ended with status " +
                        std::to_string(outcome.exitStatus);
        return result;
      }
    }
  }
  if (result.reason.empty()) result.reason = "no FILE_ID.DIZ";
  return result;
}

ToolResult TestWithTool(ArchiveKind kind, const ArchiveTools& tools, const std::string& systemPath,
                        const ChildLimits& limits) {
  ToolResult result;
  const ToolCommand tool = CommandOf(kind, tools);
  if (!tool.program) {
    result.reason = "no tool tests this archive";
    return result;
  }
  const std::string path = PathArgument(systemPath);
  if (kind == ArchiveKind::SevenZip && HoldsPatternCharacter(path)) {
    result.reason = "archive name not passed to 7z: it could be taken as a pattern";
    return result;
  }
  ChildOutcome outcome = RunProgram(TestRun(kind, tool, path), limits);
  if (std::string why = AbnormalEnd(outcome, tool, limits, result); !why.empty()) {
    // Only an archive the tester finished with is judged.
    result.reason = why == "member too large" ? std::string(tool.name) + " said too much" : why;
    return result;
  }
  if (outcome.exitStatus == 0) {
    result.done = true;
    return result;
  }
  if (TesterOutOfMemory(kind, outcome)) {
    result.reason = std::string("archive too large to test: ") + tool.name + " ran out of memory";
    return result;
  }
  result.damaged = true;
  std::string words = FirstWords(outcome.out, outcome.err);
  result.reason =
      words.empty() ? std::string(tool.name) + " ended with status " + std::to_string(outcome.exitStatus) : words;
  return result;
}

}  // namespace taglis
