#include "catalog/directory_scan.h"

// Implementation details: the DOS find-first/find-next pair over a Linux
// directory. The directory's names are taken once, at FindFirst, in the order
// the system lists them, and each find call walks on to the next name that a
// DOS search with attributes 0 would have given:
// - the name must fit the 12-column field: a valid 8.3 name (this also keeps
//   out names starting with a dot, the Unix hidden files);
// - it must match the wildcard pattern by the DOS rules;
// - it must be a regular file once links are followed, so directories,
//   devices, FIFOs, sockets and dangling links are never visited, while a link
//   to a file is visited with the facts of the file it points to.
// Names are upper-cased, as DOS shows them; of several names that differ only
// in letter case (x.zip, X.Zip) only the byte-wise smallest regular file is
// visited, since both would become one key of the listing. The size is kept whole, also past
// 4 GiB. The date is the modification time in local time; a year that the DOS
// date word cannot hold (before 1980, after 2107) keeps its true value, so the
// date text shows its true month and day and the year's last two digits.
//
// A directory that is not there (or a path through a file) is "no file", as
// DOS gives it, and so is an entry that vanished after the listing or a link
// that leads nowhere. Any other failure to list the directory or to look at
// an entry ends the run: a disk error must not pass for an empty directory.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "runtime/errors.h"
#include "platform/plain_text.h"
#include "runtime/text_file.h"

namespace taglis {

namespace {



bool IsForbiddenInDosName(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case ' ': case '"': case '*': case '+': case ',': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
      return true;
    default:
      return false;
  }
}

// One part of a name pattern spread over its `width` positions: "*" turns
// every remaining position into "?", the rest is filled with blanks.
std::string SpreadPattern(const std::string& part, std::size_t width) {
  std::string spread;
  for (char c : part) {
    if (spread.size() == width) break;
    if (c == '*') {
      spread.resize(width, '?');
      break;
    }
    spread += UpperCase(c);
  }
  spread.resize(width, ' ');
  return spread;
}

std::string SpreadName(const std::string& part, std::size_t width) {
  std::string spread;
  for (char c : part) {
    if (spread.size() == width) break;
    spread += UpperCase(c);
  }
  spread.resize(width, ' ');
  return spread;
}

bool PositionsMatch(const std::string& pattern, const std::string& name) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// Splits "BASE.EXT" at its first dot; no dot gives an empty extension.
void SplitAtDot(const std::string& text, std::string& base, std::string& extension) {
  std::size_t dot = text.find('.');
  base = text.substr(0, dot);
  extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
}

void SetDate(DirectoryEntry& entry, std::time_t modified) {
  std::tm local{};
  if (localtime_r(&modified, &local) == nullptr) {
    entry.month = 0;
    entry.day = 0;
    entry.year = 1980;
    return;
  }
  entry.month = static_cast<std::int16_t>(local.tm_mon + 1);
  entry.day = static_cast<std::int16_t>(local.tm_mday);
  long year = static_cast<long>(local.tm_year) + 1900;
  if (year < -32768) year = -32768;
  if (year > 32767) year = 32767;
  entry.year = static_cast<std::int16_t>(year);
}

// A directory or entry that is not there: DOS gives "no (further) file".
bool IsMissing(int result) { return result == -ENOENT || result == -ENOTDIR || result == -ELOOP; }

// A name that is no 8.3 name but ends in the pattern's extension: a file the
// sysop may have meant to list, which a report should name.
bool HasPatternExtension(const std::vector<std::string>& namePatterns, const std::string& name) {
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  if (extension.size() > 3) return false;
  for (const std::string& namePattern : namePatterns) {
    std::string patternBase, patternExtension;
    SplitAtDot(namePattern, patternBase, patternExtension);
    if (PositionsMatch(SpreadPattern(patternExtension, 3), SpreadName(extension, 3))) return true;
  }
  return false;
}

bool MatchesAnyPattern(const std::vector<std::string>& namePatterns, const std::string& name) {
  for (const std::string& namePattern : namePatterns)
    if (MatchesDosPattern(namePattern, name)) return true;
  return false;
}

bool IsRegularFile(FileSystem& fs, const std::string& path) {
  struct stat facts {};
  return fs.Stat(path, &facts) == 0 && S_ISREG(facts.st_mode);
}

// Whether another name of the same letter-case group sorts before `name`
// byte by byte and is a regular file: then that one is visited and this one
// passed over. The group's smallest regular file is looked for once, when
// the search first meets one of its names, so that each search stays linear
// in the directory's size.
bool SmallerNameOfOtherCase(DirectoryScan& scan, const std::string& name) {
  auto group = scan.caseGroups.find(UpperCase(name));
  if (group == scan.caseGroups.end()) return false;
  CaseGroup& g = group->second;
  if (!g.settled) {
    std::vector<std::string> byBytes;
    for (std::size_t index : g.members) byBytes.push_back(scan.names[index]);
    std::sort(byBytes.begin(), byBytes.end());
    for (const std::string& candidate : byBytes) {
      if (IsRegularFile(*scan.fs, JoinPath(scan.directory, candidate))) {
        g.visited = candidate;
        break;
      }
    }
    g.settled = true;
  }
  return g.visited && *g.visited < name;
}

// Walks on to the next name that the search gives; 0 when one is current.
std::int16_t Advance(DirectoryScan& scan) {
  while (scan.next < scan.names.size()) {
    const std::string& name = scan.names[scan.next++];
    if (name.empty() || name[0] == '.') continue;
    if (!IsValidDosName(name)) {
      if (HasPatternExtension(scan.namePatterns, name) && IsRegularFile(*scan.fs, JoinPath(scan.directory, name)))
        scan.passedOver.push_back({name, PassedOverEntry::Reason::NotDosName});
      continue;
    }
    if (!MatchesAnyPattern(scan.namePatterns, name)) continue;
    struct stat facts {};
    std::string path = JoinPath(scan.directory, name);
    if (int r = scan.fs->Stat(path, &facts); r < 0) {
      if (IsMissing(r)) continue;  // gone since the listing, or a dangling link
      RaiseSystemFatal(*scan.fs, -r, scan.dosDirectory, path, "FindNext");
    }
    if (!S_ISREG(facts.st_mode)) continue;
    if (SmallerNameOfOtherCase(scan, name)) {
      scan.passedOver.push_back({name, PassedOverEntry::Reason::SameNameOtherCase});
      continue;
    }

    DirectoryEntry entry;
    entry.name = UpperCase(name);
    entry.size = facts.st_size < 0 ? 0 : static_cast<std::uint64_t>(facts.st_size);
    SetDate(entry, facts.st_mtime);
    entry.path = path;
    entry.identity = IdentityOf(facts);
    scan.current = entry;
    return 0;
  }
  scan.current = DirectoryEntry{};
  return kDosNoMoreFiles;
}

// The groups of 8.3 names that differ only in letter case, in one pass.
void FindCaseGroups(DirectoryScan& scan) {
  std::unordered_map<std::string, std::size_t> firstOfName;  // upper-cased name -> its first index
  for (std::size_t i = 0; i < scan.names.size(); ++i) {
    const std::string& name = scan.names[i];
    if (!IsValidDosName(name)) continue;
    std::string upper = UpperCase(name);
    auto [first, isNew] = firstOfName.emplace(upper, i);
    if (isNew) continue;
    std::vector<std::size_t>& members = scan.caseGroups[upper].members;
    if (members.empty()) members.push_back(first->second);
    members.push_back(i);
  }
}

void PutTwoDigits(std::string& text, std::size_t at, int value) {
  int v = value % 100;
  if (v < 0) v += 100;
  text[at] = static_cast<char>('0' + v / 10);
  text[at + 1] = static_cast<char>('0' + v % 10);
}

}  // namespace

std::string PassedOverText(const PassedOverEntry& entry) {
  return "skipped " + entry.name + " " + PassedOverReason(entry);
}

std::string PassedOverReason(const PassedOverEntry& entry) {
  if (entry.reason == PassedOverEntry::Reason::NotDosName) return "not an 8.3 name";
  // The one of the group that is visited is listed under the upper-cased name.
  return "same name as " + UpperCase(entry.name) + " in another letter case";
}

std::string ScanPattern(const std::string& directory, const std::string& extension) {
  return directory + "*." + extension;
}

bool MatchesDosPattern(const std::string& namePattern, const std::string& name) {
  std::string patternBase, patternExtension, nameBase, nameExtension;
  SplitAtDot(namePattern, patternBase, patternExtension);
  SplitAtDot(name, nameBase, nameExtension);
  return PositionsMatch(SpreadPattern(patternBase, 8), SpreadName(nameBase, 8)) &&
         PositionsMatch(SpreadPattern(patternExtension, 3), SpreadName(nameExtension, 3));
}

bool IsValidDosName(const std::string& name) {
  for (unsigned char c : name) {
    if (IsForbiddenInDosName(c)) return false;
  }
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return !name.empty() && name.size() <= 8;
  if (name.find('.', dot + 1) != std::string::npos) return false;
  std::size_t extensionLength = name.size() - dot - 1;
  return dot >= 1 && dot <= 8 && extensionLength <= 3;
}

std::int16_t FindFirst(DirectoryScan& scan, FileSystem& fs, const EnvironmentLookup& env,
                       const std::string& pattern, std::int16_t attributes) {
  // Only normal files are ever found: the program always searches with
  // attributes 0, and nothing it catalogues could be anything else.
  (void)attributes;
  return FindFirstOfAny(scan, fs, env, {pattern});
}

std::int16_t FindFirstOfAny(DirectoryScan& scan, FileSystem& fs, const EnvironmentLookup& env,
                            const std::vector<std::string>& patterns) {
  scan = DirectoryScan{};
  scan.fs = &fs;
  if (patterns.empty() || patterns.front().empty()) return -1;

  for (const std::string& pattern : patterns) {
    std::size_t cut = pattern.find_last_of("\\/:");
    scan.namePatterns.push_back(cut == std::string::npos ? pattern : pattern.substr(cut + 1));
  }
  const std::string& first = patterns.front();
  std::size_t cut = first.find_last_of("\\/:");
  std::string directoryText = cut == std::string::npos ? std::string() : first.substr(0, cut + 1);
  scan.dosDirectory = directoryText;
  int lookupError = 0;
  scan.directory = directoryText.empty() ? std::string() : MapDosPath(directoryText, fs, env, &lookupError);
  if (scan.directory.empty()) scan.directory.assign(1, '.');

  int listed = lookupError < 0 ? lookupError : fs.ListDirectory(scan.directory, &scan.names);
  if (listed < 0) {
    scan.names.clear();
    if (IsMissing(listed)) {
      scan.missingError = listed;
      return kDosPathNotFound;
    }
    RaiseSystemFatal(fs, -listed, scan.dosDirectory, scan.directory, "FindFirst");
  }
  FindCaseGroups(scan);
  return Advance(scan);
}

std::int16_t FindNext(DirectoryScan& scan) {
  if (scan.fs == nullptr) return kDosNoMoreFiles;
  return Advance(scan);
}

int EntryName(const DirectoryScan& scan, std::string& text) {
  if (text.size() < 12) return -1;
  const std::string& name = scan.current.name;
  std::size_t count = name.size() < 12 ? name.size() : 12;
  text.replace(0, count, name, 0, count);
  return static_cast<int>(count);
}

void EntrySize(const DirectoryScan& scan, std::uint16_t& low, std::uint16_t& high) {
  low = static_cast<std::uint16_t>(scan.current.size & 0xFFFF);
  high = static_cast<std::uint16_t>((scan.current.size >> 16) & 0xFFFF);
}

void EntryDate(const DirectoryScan& scan, std::int16_t& month, std::int16_t& day, std::int16_t& year) {
  month = scan.current.month;
  day = scan.current.day;
  year = scan.current.year;
}

void FormatDateText(std::int16_t month, std::int16_t day, std::int16_t year, std::string& text) {
  if (text.size() < 8) text.resize(8, ' ');
  PutTwoDigits(text, 0, month);
  text[2] = '/';
  PutTwoDigits(text, 3, day);
  text[5] = '/';
  PutTwoDigits(text, 6, year);
}

FileFacts ReadFileFacts(const DirectoryScan& scan) {
  FileFacts facts;
  facts.name = std::string(12, ' ');
  EntryName(scan, facts.name);
  EntryDate(scan, facts.month, facts.day, facts.year);
  // The two words give the low 32 bits only; the whole size is used so that
  // a file of 4 GiB or more is listed with its true size.
  facts.size = static_cast<double>(scan.current.size);
  facts.dateText = std::string(8, ' ');
  FormatDateText(facts.month, facts.day, facts.year, facts.dateText);
  facts.dateText[2] = '-';
  facts.dateText[5] = '-';
  return facts;
}

}  // namespace taglis
