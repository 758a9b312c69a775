#include "catalog/upload_scan.h"

// Implementation details: the scanner runs as the archive tools do (see
// archive_tools.cc), by execve with a fixed argument list, in a folder of
// its own that it cannot leave anything in. clamscan and clamdscan exit 0
// for clean, 1 for a virus found and 2 for an error; any end but 0 or 1
// keeps the upload out of the listing, since a scanner that did not look
// has not said it is clean. The reason is the scanner's line that names the
// file ("/srv/up/x.zip: Eicar-Test-Signature FOUND"), else its first line.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include <unistd.h>

namespace taglis {

namespace {

std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code error;
  std::string absolute = std::filesystem::absolute(path, error).string();
  return error ? "./" + path : absolute;
}

// A program named without a "/" is found as a shell would find it, in the
// run's PATH; "" when no directory of it holds one that may be run.
std::string FoundInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view directories = path ? path : "/usr/bin:/bin";
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    std::string directory(directories.substr(0, colon));
    directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    if (directory.empty()) continue;
    const std::string candidate = Absolute(directory + "/" + name);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A line of the scanner's output made fit for a report: control bytes as
// blanks, bytes past ASCII as "?", blanks at its ends cut, at most 200
// characters.
std::string Printable(std::string line) {
  for (char& c : line) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
    if (byte >= 0x80) c = '?';
  }
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  line = line.substr(first, line.find_last_not_of(' ') + 1 - first);
  return line.size() > 200 ? line.substr(0, 200) : line;
}

// The first line of the output (stdout, then stderr) that holds `named`,
// or the first that says anything when `named` is empty or none holds it.
std::string LineNaming(const ChildOutcome& outcome, const std::string& named) {
  std::string first;
  for (const std::string* text : {&outcome.out, &outcome.err}) {
    for (std::size_t start = 0; start < text->size();) {
      std::size_t end = text->find('\n', start);
      if (end == std::string::npos) end = text->size();
      const std::string raw = text->substr(start, end - start);
      start = end + 1;
      const std::string line = Printable(raw);
      if (line.empty()) continue;
      if (!named.empty() && raw.find(named) != std::string::npos) return line;
      if (first.empty()) first = line;
    }
  }
  return first;
}

ScanResult NotScanned(const std::string& why) { return {ScanVerdict::NotScanned, "not scanned: " + why}; }

}  // namespace

ChildLimits ScannerLimits() {
  ChildLimits limits;
  limits.wallMilliseconds = kScanSecondsPerFile * 1000;
  limits.cpuSeconds = kScanSecondsPerFile;
  limits.memoryBytes = 8ull << 30;  // clamscan holds its whole database
  limits.fileBytes = 64ull << 20;   // its temporary files while it unpacks
  return limits;
}

ScanResult ScanUpload(const std::string& program, const std::string& systemPath, const ChildLimits& limits) {
  std::string path = program.find('/') == std::string::npos ? FoundInPath(program) : Absolute(program);
  if (path.empty()) return NotScanned("no program " + Printable(program) + " in PATH");
  const std::string name = Printable(BaseName(program));
  const std::string upload = Absolute(systemPath);
  const ChildOutcome outcome = RunProgram({path, {upload}}, limits);
  switch (outcome.end) {
    case ChildEnd::Exited: break;
    case ChildEnd::NotStarted:
      if (outcome.startError == ENOENT || outcome.startError == ENOTDIR)
        return NotScanned("no program " + Printable(path));
      return NotScanned(name + " could not be started: " + std::strerror(outcome.startError));
    case ChildEnd::OverTime: return NotScanned(name + " took over " + LimitText(limits));
    case ChildEnd::OverOutput: return NotScanned(name + " said too much");
    case ChildEnd::Signalled: return NotScanned(name + " ended by signal " + std::to_string(outcome.signal));
  }
  if (outcome.exitStatus == 0) return {ScanVerdict::Clean, {}};
  const std::string line = LineNaming(outcome, outcome.exitStatus == 1 ? upload : std::string());
  if (outcome.exitStatus == 1)
    return {ScanVerdict::Refused, "infected or refused" + (line.empty() ? std::string() : ": " + line)};
  return NotScanned(name + " ended with status " + std::to_string(outcome.exitStatus) +
                    (line.empty() ? std::string() : ": " + line));
}

}  // namespace taglis
