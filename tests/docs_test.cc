// The manual page is the one full reference, and these tests hold it to the
// program itself: its OPTIONS section names every option of the option table
// and of the usage text, and the manual names no option the program lacks;
// its EXIT STATUS section gives every exit status of the program with the
// usage text's meaning; its examples are what the program writes; and the
// facts a sysop needs stay stated. The README is a short map: only its size
// and its two commands are checked.
//
// The manual is reduced to plain text first: troff requests and font escapes
// are dropped, and runs of blanks and line ends become one blank, so a fact
// may be spread over lines. Searched by hand: std::regex draws false
// maybe-uninitialized warnings from g++ 12 in the sanitizer build.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog/description_entry.h"
#include "catalog/same_content.h"
#include "driver/command_line.h"
#include "board/options.h"
#include "listings/listing_record.h"
#include "platform/file_facts.h"

namespace taglis {
namespace {

bool SourceFileExists(const std::string& relative) {
  return static_cast<bool>(std::ifstream(std::string(TAGLIS_SOURCE_DIR) + "/" + relative));
}

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(TAGLIS_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string CollapseBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The characters troff escapes stand for; blanks are kept as they are.
std::string Unescaped(std::string text) {
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(text, font, "");
  ReplaceAll(text, "\\-", "-");
  ReplaceAll(text, "\\(en", "-");
  ReplaceAll(text, "\\(aq", "'");
  ReplaceAll(text, "\\(rs", "\\");
  ReplaceAll(text, "\\(bu", "");
  ReplaceAll(text, "\\&", "");
  ReplaceAll(text, "\\ ", " ");
  ReplaceAll(text, "\\e", "\\");
  return text;
}

// Troff lines as text: a comment goes, a request keeps only its arguments
// (".B 0" is "0"), each line ends with a line end.
std::string TroffAsText(const std::vector<std::string>& troffLines) {
  std::string joined;
  for (std::string line : troffLines) {
    if (line.rfind(".\\\"", 0) == 0) continue;
    if (!line.empty() && line[0] == '.') {
      std::size_t blank = line.find(' ');
      line = blank == std::string::npos ? "" : line.substr(blank + 1);
      ReplaceAll(line, "\"", "");
    }
    joined += line + "\n";
  }
  return Unescaped(joined);
}

const std::vector<std::string>& ManualLines() {
  static const std::vector<std::string> lines = Lines(ReadSourceFile("doc/taglis.1"));
  return lines;
}

const std::string& Manual() {
  static const std::string text = CollapseBlanks(TroffAsText(ManualLines()));
  return text;
}

// The troff lines of one section of the manual, from its .SH to the next.
std::vector<std::string> ManualSectionLines(const std::string& title) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : ManualLines()) {
    if (line.rfind(".SH", 0) == 0) {
      std::string name = line.substr(3);
      ReplaceAll(name, "\"", "");
      inside = CollapseBlanks(name) == title;
      continue;
    }
    if (inside) section.push_back(line);
  }
  EXPECT_FALSE(section.empty()) << "the manual has no section " << title;
  return section;
}

std::string ManualSection(const std::string& title) {
  return CollapseBlanks(TroffAsText(ManualSectionLines(title)));
}

// Troff lines as one line of plain text, without blanks at its ends.
std::string PlainLine(const std::vector<std::string>& troffLines) {
  std::string text = CollapseBlanks(TroffAsText(troffLines));
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The tagged paragraphs of a section (".TP", then the tag line, then the
// text up to the next paragraph), as tag and plain text.
std::vector<std::pair<std::string, std::string>> TaggedParagraphs(const std::string& title) {
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::string> lines = ManualSectionLines(title);
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].rfind(".TP", 0) != 0) continue;
    std::vector<std::string> body;
    std::size_t j = i + 2;
    for (; j < lines.size(); ++j) {
      const std::string& line = lines[j];
      if (line.rfind(".TP", 0) == 0 || line.rfind(".PP", 0) == 0 || line.rfind(".IP", 0) == 0) break;
      body.push_back(line);
    }
    items.emplace_back(PlainLine({lines[i + 1]}), PlainLine(body));
  }
  return items;
}

bool IsWordByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+';
}

bool SameLetters(const std::string& text, std::size_t at, const std::string& word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

// Whether `number` stands as a whole number, followed within 50 characters by
// `word` (case ignored).
bool NumberNearWord(const std::string& text, const std::string& number, const std::string& word) {
  for (std::size_t at = 0; at + number.size() <= text.size(); ++at) {
    std::size_t end = at + number.size();
    if (!SameLetters(text, at, number)) continue;
    if (at > 0 && IsWordByte(text[at - 1])) continue;
    if (end < text.size() && IsWordByte(text[end])) continue;
    for (std::size_t gap = 0; gap <= 50 && end + gap < text.size(); ++gap) {
      if (SameLetters(text, end + gap, word)) return true;
    }
  }
  return false;
}

bool IsOptionByte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Every "--name" of lower-case letters, digits and dashes standing on its own
// in `text` ("--help" in "--help extra"; not "--HELP" and not "--" alone).
std::set<std::string> OptionNamesIn(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    if (at > 0 && (IsOptionByte(text[at - 1]) || std::isalpha(static_cast<unsigned char>(text[at - 1]))))
      continue;
    std::size_t end = at + 2;
    if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
    while (end < text.size() && IsOptionByte(text[end])) ++end;
    names.insert(text.substr(at, end - at));
    at = end - 2;
  }
  return names;
}

// Whether the command-line parser knows the option (rather than refusing
// it as unknown).
bool ProgramKnowsOption(const std::string& name) {
  CommandLine parsed = ParseCommandLine({name});
  return !(parsed.kind == CommandKind::UsageError && parsed.error.rfind("unknown option", 0) == 0);
}

// The names of the option table, and the two info requests beside it.
std::set<std::string> OptionTableNames() {
  std::set<std::string> names = {"--help", "--version"};
  for (const OptionRow& row : OptionTable()) names.insert(std::string(row.name));
  return names;
}

// The usage text's option lines ("  --category=CODE   with --batch: ..."),
// each as its first word.
std::vector<std::string> UsageOptionForms() {
  std::vector<std::string> forms;
  for (const std::string& line : Lines(UsageText())) {
    if (line.rfind("  --", 0) != 0) continue;
    forms.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return forms;
}

// The usage text's exit statuses, "0 normal end, 1 fatal report, ...", as
// (number, meaning) pairs; a meaning loses its part in brackets.
std::vector<std::pair<std::string, std::string>> UsageExitStatuses() {
  std::string usage = CollapseBlanks(UsageText());
  std::size_t start = usage.find("Exit status: ");
  EXPECT_NE(start, std::string::npos) << "the usage text gives no exit status";
  if (start == std::string::npos) return {};
  std::string list = usage.substr(start + 13, usage.find('.', start) - start - 13);
  std::vector<std::pair<std::string, std::string>> statuses;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t next = list.find(", ", at);
    while (next != std::string::npos && !std::isdigit(static_cast<unsigned char>(list[next + 2])))
      next = list.find(", ", next + 2);
    std::string item = list.substr(at, next == std::string::npos ? std::string::npos : next - at);
    std::size_t blank = item.find(' ');
    std::string meaning = item.substr(blank + 1);
    meaning = meaning.substr(0, meaning.find(" ("));
    statuses.emplace_back(item.substr(0, blank), meaning);
    at = next == std::string::npos ? list.size() : next + 2;
  }
  return statuses;
}

// The values of the ExitStatus enum, read from its header ("128" for the
// base of the signal statuses).
std::vector<std::string> ExitStatusValues() {
  const std::string header =
      ReadSourceFile(SourceFileExists("src/runtime/errors.h") ? "src/runtime/errors.h" : "src/runtime/errors.h");
  std::size_t start = header.find("enum ExitStatus");
  EXPECT_NE(start, std::string::npos) << "errors.h has no enum ExitStatus";
  if (start == std::string::npos) return {};
  std::string body = header.substr(start, header.find("};", start) - start);
  std::vector<std::string> values;
  for (const std::string& line : Lines(body)) {
    std::size_t equals = line.find("= ");
    if (line.find("kExit") == std::string::npos || equals == std::string::npos) continue;
    std::size_t end = equals + 2;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    values.push_back(line.substr(equals + 2, end - equals - 2));
  }
  return values;
}

// Each option has a paragraph of its own in OPTIONS, tagged with its name
// as the usage text writes it ("--category=CODE").
TEST(DocsTest, ManualOptionsSectionNamesEveryOptionOfTheProgram) {
  std::vector<std::pair<std::string, std::string>> items = TaggedParagraphs("OPTIONS");
  auto tagged = [&](const std::string& name) {
    for (const auto& [tag, text] : items)
      if (OptionNamesIn(tag).count(name) == 1 && !text.empty()) return true;
    return false;
  };
  std::set<std::string> table = OptionTableNames();
  EXPECT_GE(table.size(), 3u) << "the option table is empty";
  for (const std::string& name : table) {
    EXPECT_TRUE(ProgramKnowsOption(name)) << name << " of the option table is no option the parser knows";
    EXPECT_TRUE(tagged(name)) << "the manual's OPTIONS section has no paragraph for " << name;
  }
  std::vector<std::string> usage = UsageOptionForms();
  EXPECT_FALSE(usage.empty()) << "the usage text lists no option";
  for (const std::string& form : usage) {
    bool found = false;
    for (const auto& [tag, text] : items) found = found || tag.rfind(form, 0) == 0;
    EXPECT_TRUE(found) << "the manual's OPTIONS section has no paragraph tagged " << form;
    EXPECT_TRUE(ProgramKnowsOption(form.substr(0, form.find('=')))) << form;
  }
}

bool ContainsIgnoringCase(const std::string& text, const std::string& part) {
  for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
    if (SameLetters(text, at, part)) return true;
  return false;
}

// An option's paragraph says which runs take it and what it cannot go
// with, as the option table has them.
TEST(DocsTest, ManualSaysWhichRunsTakeEachOptionAndWhatItDoesNotGoWith) {
  std::vector<std::pair<std::string, std::string>> items = TaggedParagraphs("OPTIONS");
  for (const OptionRow& row : OptionTable()) {
    std::string text;
    for (const auto& [tag, body] : items)
      if (OptionNamesIn(tag).count(std::string(row.name)) == 1) text = body;
    if (row.starts == 0 && (row.runs & kInteractiveRun) == 0) {
      EXPECT_EQ(text.rfind("With " + RunOptionNames(row.runs), 0), 0u) << row.name << ": " << text;
    }
    if (row.starts == 0 && (row.runs & kBatchRun) == 0) {
      EXPECT_TRUE(ContainsIgnoringCase(text, "not with --batch")) << row.name << ": " << text;
    }
    if (!row.notWith.other.empty()) {
      EXPECT_TRUE(ContainsIgnoringCase(text, "not with " + std::string(row.notWith.other))) << row.name << ": " << text;
    }
  }
}

TEST(DocsTest, ManualNamesNoOptionTheProgramLacks) {
  for (const std::string& name : OptionNamesIn(Manual()))
    EXPECT_TRUE(ProgramKnowsOption(name)) << "the manual names " << name << ", which the program lacks";
}

TEST(DocsTest, ManualExitStatusSectionGivesEveryStatusOfTheProgram) {
  std::vector<std::pair<std::string, std::string>> items = TaggedParagraphs("EXIT STATUS");
  std::vector<std::pair<std::string, std::string>> usage = UsageExitStatuses();
  for (const std::string& value : ExitStatusValues()) {
    bool inUsage = false;
    for (const auto& [number, meaning] : usage) inUsage = inUsage || number == value || number == value + "+N";
    EXPECT_TRUE(inUsage) << "the usage text lacks exit status " << value;
  }
  for (const auto& [number, meaning] : usage) {
    bool documented = false;
    for (const auto& [tag, text] : items) documented = documented || (tag == number && text.rfind(meaning, 0) == 0);
    EXPECT_TRUE(documented) << "EXIT STATUS has no paragraph " << number << " that starts: " << meaning;
  }
}

TEST(DocsTest, ManualNamesEveryExitStatusWithItsMeaning) {
  const std::pair<const char*, const char*> statuses[] = {
      {"0", "normal end"}, {"1", "fatal report"}, {"2", "break key"},
      {"3", "too many category codes"}, {"64", "usage error"}, {"128+N", "signal N"},
  };
  for (const auto& [number, meaning] : statuses)
    EXPECT_TRUE(NumberNearWord(Manual(), number, meaning)) << number << " " << meaning;
  for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGXCPU",
                             "SIGVTALRM", "SIGPIPE", "SIGXFSZ", "SIGSEGV", "SIGABRT"})
    EXPECT_NE(Manual().find(signal), std::string::npos) << signal;
}

TEST(DocsTest, ManualNamesEverySetupLine) {
  const std::pair<const char*, const char*> lines[] = {
      {"1", "maximum description length"}, {"2", "master FMS listing"},
      {"3", "uploaded-files listing"},     {"4", "operating mode"},
      {"5", "FMS category file"},          {"6", "download directory"},
      {"7", "upload directory"},           {"8", "batch description"},
      {"9", "default category"},           {"10", "extension"},
  };
  for (const auto& [number, field] : lines)
    EXPECT_TRUE(NumberNearWord(ManualSection("THE SETUP FILE"), number, field)) << "line " << number;
}

TEST(DocsTest, ManualStatesTheFacts) {
  const char* facts[] = {
      // the line editor
      "Backspace", "Del", "Left, Right", "Ctrl-Left, Ctrl-Right", "Ctrl-B", "Ctrl-F", "Home",
      "Ctrl-K", "End", "Ctrl-N", "Ctrl-End", "Ctrl-E", "Esc", "Ctrl-U", "Ins", "Ctrl-R", "Tab",
      "Enter", "Ctrl-C", "insert mode", "overtype mode", "255 characters",
      // paths, the scan, the master listing, scripts, the command line
      "TAGLIS_DRIVE_", "TAGLIS_DRIVE_C=/srv/dosboard/c", "byte-wise smallest", "8.3 name",
      "dangling links", "10,000,000", "Permission denied", "fsync", "Ctrl-Z", "Input past end of file",
      "/dev/tty", "C.UTF-8", "taglis SETUP.CFG < answers.txt > log.txt", "--help", "-h", "--version",
      "taglis ./-x", "taglis (TAGLIS 2.0c for Linux)",
      // the backup, the stderr line, the keys and the terminal
      "MASTER.BAK", "master.bak", "backup of the master listing", "uploaded-files listing",
      "scan directory", "locked by another taglis run", "ESC [ 1 ~", "ESC [ 7 ~", "ESC O H", "ESC [ 4 ~",
      "ESC [ 8 ~", "ESC O F", "ESC [ 2 ~", "ESC [ 3 ~", "application keypad mode", "ESC O p", "ESC O M",
      "set TERM to your terminal's type", "cannot use the terminal", "dumb",
      // hardening
      "removed or replaced while the run was on", "current end", "nohup", "one write", "blocks of whole records",
      "the next batch run adds them again", "before the first record too",
      "cannot use the terminal (TERM=...)", "Disk full",
      // descriptions from the archive
      "--diz", "FILE_ID.DIZ", "DESC.SDI", "ZIP, 7z, LHA/LZH, CAB and RAR", "SAUCE", "rows 6 to 11",
      "PKZIP 1.x shrink, reduce and implode", "64 KiB", "10,000 entries", "extracted to disk", "read-only",
      "taglis --batch --diz SETUP.CFG", " (batch description: REASON)", "(batch description: no FILE_ID.DIZ)",
      "archive not readable: Unrecognized archive format", "no FILE_ID.DIZ in the first 10000 entries",
      "holds no text", "the uploader's words come first",
      // the options and the batch run
      "--batch", "--download", "--category=CODE", "--dry-run", "--log=FILE", "no abbreviations",
      "taglis --batch --dry-run SETUP.CFG", "taglis --batch --category=UTL SETUP.CFG",
      "15 3 * * * cd /srv/rbbs && taglis --batch --log=/var/log/taglis.log TAGLIS.CFG",
      "already in the master listing", "not an 8.3 name", "in another letter case", "[ 420/1000] NAME",
      "ISO 8601", "taglis: category file C:\\RBBS\\DIR.CAT (/srv/rbbs/dir.cat): No such file or directory",
      // what a sysop was told wrong before
      "taglis 'C:\\RBBS\\TAGLIS.CFG'", "the backup of the master listing (MASTER.BAK",
      "$HOME/.local/bin/taglis --batch", "cron's PATH", "cut after its FILE_ID.DIZ",
      "cleared at once",
  };
  for (const char* fact : facts) EXPECT_NE(Manual().find(fact), std::string::npos) << "the manual lacks: " << fact;
}

// The read bound of --same-content, as the manual gives it and as a run's
// lines say it.
TEST(DocsTest, ManualGivesTheSameContentReadBound) {
  const std::string reached = ReadBoundReachedText(ContentIndex{}.allowance);
  EXPECT_NE(Manual().find(" (not compared: " + reached + ")"), std::string::npos) << reached;
  EXPECT_NE(Manual().find(" (not compared with C:\\DOWN\\OLD.ZIP: Permission denied)"), std::string::npos);
}

TEST(DocsTest, ManualExplainsTheBoardCheck) {
  const char* facts[] = {
      "--check", "changes nothing", "no lock is taken", "LF alone", "NUL bytes", "Ctrl-Z", "ten values",
      "double quotes", "40 to 46", "16-bit", "TAGLIS_DRIVE_X", "default category", "1200 lines",
      "Subscript out of range", "another length", "10,000,000", "8.3 name", "listed again",
      "no longer in the download directory", "three", "empty line", "224", "letter case", "Input past end of file",
  };
  const std::string check = ManualSection("CHECKING A BOARD");
  for (const char* fact : facts) EXPECT_NE(check.find(fact), std::string::npos) << "CHECKING A BOARD lacks: " << fact;
  for (const auto& [number, meaning] : {std::pair{"0", "no error"}, {"1", "when there is one"}, {"64", "usage error"}})
    EXPECT_TRUE(NumberNearWord(check, number, meaning)) << number;
}

// The rule that makes a description of an archive's FILE_ID.DIZ, each kind
// of line with its example.
TEST(DocsTest, ManualSaysHowTheArchivesTextBecomesADescription) {
  for (const char* fact : {"reads as text", "one character repeated", "archive's own name",
                           "keeping at least half of it", "running text", "HWiNFO v4.5.0", "dangling word", "(art: passed over)", "(a banner: passed over)", "(a label: passed over)",
                           "Archive Converter", "gives: 550_UTIL.ZIP contains 3 utilities",
                           "gives: ASET stands for Advanced SET command.", "ESC ] 0;... BEL",
                           "No description: no FILE_ID.DIZ"}) {
    EXPECT_NE(Manual().find(fact), std::string::npos) << "manual lacks: " << fact;
  }
}

TEST(DocsTest, ManualCarriesTheProgramVersion) {
  EXPECT_NE(ReadSourceFile("doc/taglis.1").find(std::string("\"taglis ") + TAGLIS_VERSION + "\""),
            std::string::npos);
}

// The raw example line of the manual that starts with `start`, escapes
// resolved and blanks kept.
std::string ManualLineStartingWith(const std::string& start) {
  for (const std::string& line : ManualLines()) {
    std::string text = Unescaped(line);
    if (text.rfind(start, 0) == 0) return text;
  }
  ADD_FAILURE() << "the manual has no line starting with " << start;
  return {};
}

TEST(DocsTest, ManualExamplesAreWhatTheProgramWrites) {
  FileFacts example;
  example.name = "EXAMPLE.ZIP ";
  example.size = 12345;
  example.dateText = "03-15-90";
  EXPECT_EQ(ManualLineStartingWith("EXAMPLE.ZIP"), BuildListingRecord(example, "Sample text", "UT", 40));
  EXPECT_NE(Manual().find("the ruler for a maximum length of 46: " + DescriptionRuler(46)), std::string::npos)
      << "the manual lacks the ruler " << DescriptionRuler(46);
}

// A backslash the shell would eat: one outside single quotes on a command
// line of the manual that runs taglis.
TEST(DocsTest, ManualQuotesTheDosPathsItsCommandsPass) {
  for (const std::string& line : ManualLines()) {
    std::string text = Unescaped(line);
    std::size_t at = text.find("taglis ");
    if (at == std::string::npos || (at > 0 && text[at - 1] != ' ' && text[at - 1] != '/')) continue;
    bool quoted = false;
    for (std::size_t i = at; i < text.size(); ++i) {
      if (text[i] == '\'') quoted = !quoted;
      if (text[i] == '"') break;  // prose, not a command line
      EXPECT_FALSE(text[i] == '\\' && !quoted) << "unquoted backslash in: " << text;
    }
  }
}

TEST(DocsTest, DebianChangelogNamesEveryOption) {
  const std::string changelog = ReadSourceFile("packaging/changelog.Debian.in");
  for (const std::string& form : UsageOptionForms())
    EXPECT_EQ(OptionNamesIn(changelog).count(form.substr(0, form.find('='))), 1u)
        << "packaging/changelog.Debian.in lacks " << form;
}

TEST(DocsTest, ReadmeIsAShortMapNamingTheTwoCommands) {
  const std::string readme = ReadSourceFile("README.md");
  EXPECT_NE(readme.find("scripts/run"), std::string::npos);
  EXPECT_NE(readme.find("scripts/test"), std::string::npos);
  EXPECT_LE(Lines(readme).size(), 220u) << "the README is a map; the reference is doc/taglis.1";
}

// The cron line of the whole upload round, as a sysop copies it, in both:
// every archive kind, descriptions from the archives, each tested, moved on.
TEST(DocsTest, TheUploadRoundCronLineTestsEachArchive) {
  const std::string round = "--batch --diz --test --move --ext=ZIP,ARJ,LZH --log=";
  EXPECT_NE(Manual().find("taglis " + round), std::string::npos) << "the manual lacks the round's cron line";
  EXPECT_NE(ReadSourceFile("README.md").find("taglis " + round), std::string::npos)
      << "the README lacks the round's cron line";
}

}  // namespace
}  // namespace taglis
