// The README and the manual page tell the same story; these tests catch one
// of them changing without the other. Both are reduced to plain text first:
// troff requests, font escapes and markdown marks are dropped, and runs of
// blanks and line ends become one blank, so a fact may be spread over lines
// and table cells.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace taglis {
namespace {

std::string ReadSourceFile(const std::string& relative) {
  std::ifstream in(std::string(TAGLIS_SOURCE_DIR) + "/" + relative, std::ios::binary);
  EXPECT_TRUE(in) << relative;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

std::string ManualAsPlainText(const std::string& troff) {
  std::istringstream lines(troff);
  std::string joined;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
    if (!line.empty() && line[0] == '.') {
      // Drop the request's name and keep its arguments (".B 0" is "0").
      std::size_t blank = line.find(' ');
      line = blank == std::string::npos ? "" : line.substr(blank + 1);
      ReplaceAll(line, "\"", "");
    }
    joined += line + "\n";
  }
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) ReplaceAll(joined, font, "");
  ReplaceAll(joined, "\\-", "-");
  ReplaceAll(joined, "\\(en", "-");
  ReplaceAll(joined, "\\(aq", "'");
  ReplaceAll(joined, "\\(bu", "");
  ReplaceAll(joined, "\\&", "");
  ReplaceAll(joined, "\\ ", " ");
  ReplaceAll(joined, "\\e", "\\");
  return CollapseBlanks(joined);
}

std::string ReadmeAsPlainText(const std::string& markdown) {
  std::string text = markdown;
  for (const char* mark : {"`", "**", "|"}) ReplaceAll(text, mark, " ");
  return CollapseBlanks(text);
}

struct Documents {
  std::string readme = ReadmeAsPlainText(ReadSourceFile("README.md"));
  std::string manual = ManualAsPlainText(ReadSourceFile("doc/taglis.1"));
};

const Documents& Docs() {
  static const Documents docs;
  return docs;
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
// `word` (case ignored). Searched by hand: std::regex draws false
// maybe-uninitialized warnings from g++ 12 in the sanitizer build.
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

TEST(DocsTest, BothNameEveryExitStatusWithItsMeaning) {
  const std::pair<const char*, const char*> statuses[] = {
      {"0", "normal end"}, {"1", "fatal report"}, {"2", "break key"},
      {"3", "too many category codes"}, {"64", "usage error"}, {"128+N", "signal N"},
  };
  for (const auto& [number, meaning] : statuses) {
    EXPECT_TRUE(NumberNearWord(Docs().readme, number, meaning)) << "README: " << number << " " << meaning;
    EXPECT_TRUE(NumberNearWord(Docs().manual, number, meaning)) << "manual: " << number << " " << meaning;
  }
  for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGXCPU",
                             "SIGVTALRM", "SIGPIPE", "SIGXFSZ", "SIGSEGV", "SIGABRT"}) {
    EXPECT_NE(Docs().readme.find(signal), std::string::npos) << signal;
    EXPECT_NE(Docs().manual.find(signal), std::string::npos) << signal;
  }
}

TEST(DocsTest, BothNameEverySetupLine) {
  const std::pair<const char*, const char*> lines[] = {
      {"1", "maximum description length"}, {"2", "master FMS listing"},
      {"3", "uploaded-files listing"},     {"4", "operating mode"},
      {"5", "FMS category file"},          {"6", "download directory"},
      {"7", "upload directory"},           {"8", "batch description"},
      {"9", "default category"},           {"10", "extension"},
  };
  for (const auto& [number, field] : lines) {
    EXPECT_TRUE(NumberNearWord(Docs().readme, number, field)) << "README: line " << number;
    EXPECT_TRUE(NumberNearWord(Docs().manual, number, field)) << "manual: line " << number;
  }
}

TEST(DocsTest, BothNameTheSameFacts) {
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
      "MASTER.BAK", "removed or replaced while the run was on", "current end", "nohup", "one write", "blocks of whole records",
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
  };
  for (const char* fact : facts) {
    EXPECT_NE(Docs().readme.find(fact), std::string::npos) << "README lacks: " << fact;
    EXPECT_NE(Docs().manual.find(fact), std::string::npos) << "manual lacks: " << fact;
  }
}

TEST(DocsTest, BothExplainTheBoardCheck) {
  const char* facts[] = {
      "--check", "changes nothing", "no lock is taken", "LF alone", "NUL bytes", "Ctrl-Z", "ten values",
      "double quotes", "40 to 46", "16-bit", "TAGLIS_DRIVE_X", "default category", "1200 lines",
      "Subscript out of range", "another length", "10,000,000", "8.3 name", "listed again",
      "no longer in the download directory", "three", "empty line", "224", "letter case", "Input past end of file",
  };
  for (const char* fact : facts) {
    EXPECT_NE(Docs().readme.find(fact), std::string::npos) << "README lacks: " << fact;
    EXPECT_NE(Docs().manual.find(fact), std::string::npos) << "manual lacks: " << fact;
  }
  for (const auto& [number, meaning] : {std::pair{"0", "no error"}, {"1", "when there is one"}, {"64", "usage error"}}) {
    EXPECT_TRUE(NumberNearWord(Docs().readme, number, meaning)) << "README: " << number;
    EXPECT_TRUE(NumberNearWord(Docs().manual, number, meaning)) << "manual: " << number;
  }
}

TEST(DocsTest, ManualCarriesTheProgramVersion) {
  EXPECT_NE(ReadSourceFile("doc/taglis.1").find(std::string("\"taglis ") + TAGLIS_VERSION + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace taglis
