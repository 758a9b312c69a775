#include "catalog/archive_tools.h"

// Implementation details: each tool runs as a fixed argument list (never a
// shell), in its own empty folder, within the limits of
// platform/child_process.h. The names passed are the member names we look
// for or the one libarchive listed; every tool reads the names after the
// archive as patterns (and unzip takes "-x" and "-d" even there), so a name
// that starts with "-" or holds a pattern character is never passed. Tools
// that write only to disk (lha, arj) extract into their folder, whose one
// file is then read (RLIMIT_FSIZE stops it at the cap); unzip and nomarch
// print the member on stdout. The names are matched in any letter case by
// listing the archive first (arj matches exactly, nomarch -U too), and
// asked for as stored; lhasa shows an all-capitals DOS name in lower case
// and matches it so, so such a name is tried in lower case too. A tool's
// status that means "no such member" (unzip 11, arj 1) is told from damage
// by its empty output. Every tool runs in a session of its own (see
// platform/child_process.h), so none can ask the terminal for a password.
// 7z only tests (libarchive reads every 7z member): it expands "*" and "?"
// even in the archive's name, so such a name is never passed; its status 2
// also comes with "Can't allocate required memory", a limit, not damage.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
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
    case ArchiveKind::Arc: return {*tool.program, {"-U", "-p", path, member}};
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

bool Holds(const std::string& lowerText, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (lowerText.find(word) != std::string::npos) return true;
  return false;
}

// A line as a reason: control bytes and runs of blanks as one blank, trimmed.
std::string Squeezed(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.size() > 100 ? out.substr(0, 100) : out;
}

// Whether a tool's words ask for a password (arj "File is password
// encrypted", unzip "unable to get password", 7z "Wrong password").
bool AsksForPassword(const std::string& out, const std::string& err) {
  const std::string text = LowerCase(out + "\n" + err);
  return Holds(text, {"password", "encrypted"});
}

// The line of a tool's output that names its fault: lines end at LF or CR
// (lha overwrites its progress with CR), a banner, a member that tested
// good and a count of errors are passed over.
std::string FaultLineOf(const std::string& text, const std::string& archivePath) {
  const std::string lowerPath = LowerCase(archivePath);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Squeezed(std::string_view(text).substr(start, end - start));
    start = end + 1;
    std::string lower = LowerCase(line);
    if (line.empty() ||
        Holds(lower, {"copyright", "(c) ", "processing archive", "archive created", "testing archive"}))
      continue;
    // The archive's own name says nothing of the fault ("BAD.ARJ").
    for (std::size_t at; !lowerPath.empty() && (at = lower.find(lowerPath)) != std::string::npos;)
      lower.replace(at, lowerPath.size(), " ");
    if (lower.size() >= 2 && (lower.substr(lower.size() - 2) == "ok" || lower.find("tested") != std::string::npos))
      continue;
    if (Holds(lower, {"error(s)", "errors:", "with errors", "there are errors", "there is an error"})) continue;
    if (Holds(lower, {"error", "crc", "bad", "fail", "corrupt", "invalid", "unexpected", "truncat", "damage",
                      "broken", "cannot", "can't", "unable", "wrong", "unsupported", "not "})) {
      return line;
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

// Up to `length` bytes of the file at `offset`; fewer at its end.
std::string ReadAt(int fd, off_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t have = 0;
  while (have < length) {
    ssize_t got = pread(fd, bytes.data() + have, length - have, offset + static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, int length) {
  std::uint32_t value = 0;
  for (int i = length - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

constexpr int kMaxNamesListed = 10000;

// The names an ARJ archive's headers give: the main header, then one per
// member (0x60 0xEA, the basic header's size, the header with the name
// after its first part, its CRC, extended headers, then the data).
std::optional<std::vector<std::string>> ArjNames(int fd) {
  std::vector<std::string> names;
  off_t at = 0;
  for (int header = 0; header <= kMaxNamesListed; ++header) {
    const std::string start = ReadAt(fd, at, 4);
    if (start.size() < 4 || start[0] != '\x60' || start[1] != '\xEA') return std::nullopt;
    const std::uint32_t size = LittleEndian(start, 2, 2);
    if (size == 0) return header == 0 ? std::nullopt : std::optional(names);
    if (size < 30 || size > 2600) return std::nullopt;
    const std::string basic = ReadAt(fd, at + 4, size);
    if (basic.size() < size) return std::nullopt;
    const std::size_t first = static_cast<unsigned char>(basic[0]);
    if (first < 30 || first >= size) return std::nullopt;
    at += 4 + size + 4;
    for (int extended = 0;; ++extended) {
      const std::string length = ReadAt(fd, at, 2);
      if (length.size() < 2 || extended > 16) return std::nullopt;
      at += 2;
      if (LittleEndian(length, 0, 2) == 0) break;
      at += LittleEndian(length, 0, 2) + 4;
    }
    if (header == 0) continue;  // the archive's own header
    names.emplace_back(basic.c_str() + first, strnlen(basic.c_str() + first, size - first));
    at += LittleEndian(basic, 12, 4);  // the compressed data
  }
  return std::nullopt;
}

// The names an ARC archive's headers give: 0x1A, the method (0 ends the
// archive), 13 bytes of name, the compressed size, date, time and CRC, and
// past method 1 the original size; then the data.
std::optional<std::vector<std::string>> ArcNames(int fd) {
  std::vector<std::string> names;
  off_t at = 0;
  for (int member = 0; member <= kMaxNamesListed; ++member) {
    const std::string header = ReadAt(fd, at, 29);
    if (header.size() < 2 || header[0] != '\x1A') return member == 0 ? std::nullopt : std::optional(names);
    const int method = static_cast<unsigned char>(header[1]);
    if (method == 0) return std::optional(names);
    if (header.size() < 25) return std::nullopt;
    names.emplace_back(header.c_str() + 2, strnlen(header.c_str() + 2, 13));
    at += (method == 1 ? 25 : 29) + static_cast<off_t>(LittleEndian(header, 15, 4));
  }
  return std::nullopt;
}

// The names libarchive lists in an LZH archive: its headers one by one,
// the data skipped, so the cost is bounded by the entries listed.
std::optional<std::vector<std::string>> LhaNames(int fd) {
  archive* reader = archive_read_new();
  if (!reader) return std::nullopt;
  archive_read_support_format_lha(reader);
  std::optional<std::vector<std::string>> names;
  if (lseek(fd, 0, SEEK_SET) == 0 && archive_read_open_fd(reader, fd, 64 * 1024) == ARCHIVE_OK) {
    names.emplace();
    archive_entry* entry = nullptr;
    int status;
    while (names->size() < kMaxNamesListed &&
           (status = archive_read_next_header(reader, &entry)) >= ARCHIVE_WARN) {
      if (const char* path = archive_entry_pathname(entry)) names->push_back(path);
    }
  }
  archive_read_free(reader);
  return names;
}

// The archive's member names as stored, or none when it cannot be listed.
// A ZIP is not listed: unzip -C matches names in any letter case, and its
// central directory, which a listing holds whole, may be huge.
std::optional<std::vector<std::string>> StoredNames(ArchiveKind kind, const std::string& path) {
  if (kind == ArchiveKind::Zip) return std::nullopt;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::vector<std::string>> names;
  if (kind == ArchiveKind::Arj) {
    names = ArjNames(fd);
  } else if (kind == ArchiveKind::Arc) {
    names = ArcNames(fd);
  } else {
    names = LhaNames(fd);
  }
  close(fd);
  return names;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) { return LowerCase(a) == LowerCase(b); }

// The names to ask the tool for, for the name `given`: as the archive
// stores it (any letter case), then that in lower case; `given` itself when
// the archive could not be listed; none when it does not hold it.
std::vector<std::string> NamesToAsk(ArchiveKind kind, const std::optional<std::vector<std::string>>& stored,
                                    const std::string& given) {
  if (kind == ArchiveKind::Zip) return {given};
  if (!stored) return {given, LowerCase(given)};
  for (const std::string& name : *stored) {
    if (name == given) return {name, LowerCase(name)};
  }
  for (const std::string& name : *stored) {
    if (SameIgnoringCase(name, given)) return {name, LowerCase(name)};
  }
  return {};
}

// A tester's verdict from how it ended.
ToolResult Judge(ArchiveKind kind, const ToolCommand& tool, const std::string& path, const ChildOutcome& outcome,
                 const ChildLimits& limits) {
  ToolResult result;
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
  if (AsksForPassword(outcome.out, outcome.err)) {
    result.encrypted = true;
    result.reason = "encrypted";
    return result;
  }
  result.damaged = true;
  std::string words = FaultLine(outcome.out, outcome.err, path);
  // lha t -q says nothing; its words come from a run that speaks.
  if (words.empty() && kind == ArchiveKind::Lzh) {
    ChildOutcome again = RunProgram({*tool.program, {"t", path}}, limits);
    if (again.end == ChildEnd::Exited) words = FaultLine(again.out, again.err, path);
  }
  result.reason =
      words.empty() ? std::string(tool.name) + " ended with status " + std::to_string(outcome.exitStatus) : words;
  return result;
}

}  // namespace

std::string FaultLine(const std::string& out, const std::string& err, const std::string& archivePath) {
  std::string line = FaultLineOf(out, archivePath);
  return line.empty() ? FaultLineOf(err, archivePath) : line;
}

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
  const std::string refused =
      std::string("member name not passed to ") + tool.name + ": it could be taken as an option or a pattern";
  std::optional<std::vector<std::string>> stored;
  bool listed = false;
  std::vector<std::string> tried;
  for (const std::string& given : candidates) {
    if (!SafeMemberName(given)) {
      result.reason = refused;
      continue;
    }
    if (!listed) {
      stored = StoredNames(kind, path);
      listed = true;
    }
    for (const std::string& name : NamesToAsk(kind, stored, given)) {
      if (std::find(tried.begin(), tried.end(), name) != tried.end()) continue;
      tried.push_back(name);
      if (!SafeMemberName(name)) {
        result.reason = refused;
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
      // arj says "File is password encrypted" with its status for no match.
      const std::string said = outcome.said.empty() ? outcome.out : outcome.said;
      result.encrypted = outcome.exitStatus != 0 && AsksForPassword(said, outcome.err);
      if (result.encrypted) {
        result.reason = "archive not readable: encrypted";
        return result;
      }
      if (outcome.exitStatus != 0 && outcome.exitStatus != tool.noMatchStatus) {
        const std::string words = FaultLine(said, outcome.err, path);
        result.reason =
            "archive not readable: " +
            (words.empty() ? std::string(tool.name) + " ended with status " + std::to_string(outcome.exitStatus)
                           : words);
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
  return Judge(kind, tool, path, RunProgram(TestRun(kind, tool, path), limits), limits);
}

ToolResult ConfirmWithSevenZip(const ArchiveTools& tools, const std::string& systemPath,
                               const ChildLimits& limits) {
  ToolResult result;
  const ToolCommand tool = CommandOf(ArchiveKind::SevenZip, tools);
  const std::string path = PathArgument(systemPath);
  if (HoldsPatternCharacter(path)) {
    result.reason = "archive name not passed to 7z: it could be taken as a pattern";
    return result;
  }
  ProgramRun run{*tool.program, {"t", "-bd", "-bso0", "-bsp0", "-p-", "-y", "--", path}};
  return Judge(ArchiveKind::SevenZip, tool, path, RunProgram(run, limits), limits);
}

}  // namespace taglis
