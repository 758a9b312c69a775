#include "catalog/diz_text.h"

// Implementation details: cleaning works on bytes in one pass, so a member
// that is mostly escape sequences or NULs costs no more than its length. A
// line ends at CR LF, LF or a lone CR, as DOS editors and art tools write
// them. The SAUCE record (128 bytes at the very end, "SAUCE00", with an
// optional "COMNT" block of 64-byte comment lines before it) is the metadata
// art tools append; it normally follows a Ctrl-Z, which already ends the text.

#include <algorithm>

namespace taglis {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kEscape = '\x1B';
constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kSauceCommentCount = 104;  // offset of the comment count
constexpr std::size_t kCommentLineSize = 64;

bool IsLetterOrDigit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 0x80 && byte <= 0xA5);  // CP437's accented letters
}

bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0xFF; }  // 0xFF: CP437's no-break space

std::string_view CutAtEndOfText(std::string_view text) {
  if (std::size_t mark = text.find(kEndOfText); mark != std::string_view::npos) text = text.substr(0, mark);
  if (text.size() >= kSauceSize && text.substr(text.size() - kSauceSize, 7) == "SAUCE00") {
    std::size_t sauce = text.size() - kSauceSize;
    std::size_t comments = static_cast<unsigned char>(text[sauce + kSauceCommentCount]);
    std::size_t block = 5 + comments * kCommentLineSize;
    text = text.substr(0, sauce);
    if (comments > 0 && text.size() >= block && text.substr(text.size() - block, 5) == "COMNT") {
      text = text.substr(0, text.size() - block);
    }
  }
  return text;
}

// Whether ESC followed by `byte` opens a control string (OSC, DCS, SOS, PM,
// APC): text meant for the terminal, never shown. Only the ESC forms count:
// the one-byte C1 forms (0x90, 0x98, 0x9B-0x9F) are CP437 letters and signs.
bool OpensControlString(unsigned char byte) {
  return byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_';
}

// The length of a control string opened at `at`: up to its end, a BEL or
// ST (ESC \), both included; another ESC ends it too and is not part of
// it (a terminal drops the string and reads a new sequence there). A string
// never ended runs to the end of the text, line ends included, as it would
// on a terminal.
std::size_t ControlStringLength(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 2; i < text.size(); ++i) {
    if (text[i] == '\a') return i + 1 - at;
    if (text[i] == kEscape) return (i + 1 < text.size() && text[i + 1] == '\\') ? i + 2 - at : i - at;
  }
  return text.size() - at;
}

// The length of the escape sequence at `at` (text[at] is ESC): CSI
// sequences (ESC [ parameters intermediates final) whole; control strings
// whole; ESC, intermediate bytes and a final byte whole, as in the
// character-set designations ESC ( B and ESC ) 0; two-byte ones as two (a
// lone ESC as one). A blank after ESC is taken as text, not as an
// intermediate: art with a stray ESC keeps its words. A sequence other than
// a control string that is cut short by the end of the line or text ends
// there.
std::size_t EscapeLength(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= text.size()) return 1;
  unsigned char next = static_cast<unsigned char>(text[i]);
  if (next == '[') {
    for (++i; i < text.size(); ++i) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x40 && byte <= 0x7E) return i + 1 - at;  // the final byte
      if (byte < 0x20 || byte > 0x3F) return i - at;         // not part of a sequence
    }
    return i - at;
  }
  if (OpensControlString(next)) return ControlStringLength(text, at);
  while (i < text.size() && text[i] >= 0x21 && text[i] <= 0x2F) ++i;  // intermediates
  if (i < text.size() && text[i] >= 0x30 && text[i] <= 0x7E) return i + 1 - at;  // ESC 7, ESC M, ESC ( B
  return i - at;
}

void TrimTrailingBlanks(std::string& line) {
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.back()))) line.pop_back();
}

// Runs of blanks made one; blanks at either end dropped.
std::string SquashBlanks(std::string_view line) {
  std::string squashed;
  bool pendingBlank = false;
  for (unsigned char byte : line) {
    if (IsBlank(byte)) {
      pendingBlank = !squashed.empty();
      continue;
    }
    if (pendingBlank) squashed += ' ';
    pendingBlank = false;
    squashed += static_cast<char>(byte);
  }
  return squashed;
}

// Cut to `length` at the last blank in the last third of it, else at `length`.
std::string CutToLength(std::string text, std::size_t length) {
  if (text.size() <= length) return text;
  std::size_t thirdStart = length - length / 3;
  for (std::size_t blank = length; blank >= thirdStart && blank > 0; --blank) {
    if (text[blank] == ' ') {
      text.resize(blank);
      TrimTrailingBlanks(text);
      return text;
    }
  }
  text.resize(length);
  TrimTrailingBlanks(text);
  return text;
}

std::size_t FirstTextLine(const std::vector<std::string>& lines) {
  auto found = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !IsEmptyDizLine(l); });
  return static_cast<std::size_t>(found - lines.begin());
}

}  // namespace

bool IsEmptyDizLine(std::string_view line) {
  return std::none_of(line.begin(), line.end(), [](char c) { return IsLetterOrDigit(static_cast<unsigned char>(c)); });
}

std::vector<std::string> CleanDizLines(std::string_view member) {
  std::string_view text = CutAtEndOfText(member);
  std::vector<std::string> lines;
  std::string line;
  auto endLine = [&] {
    TrimTrailingBlanks(line);
    lines.push_back(std::move(line));
    line.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      endLine();
    } else if (byte == '\n') {
      endLine();
    } else if (byte == static_cast<unsigned char>(kEscape)) {
      i += EscapeLength(text, i) - 1;
    } else if (byte == '\t') {
      line += ' ';
    } else if (byte >= 0x20 && byte != 0x7F) {
      line += static_cast<char>(byte);
    }
  }
  if (!line.empty()) endLine();
  return lines;
}

std::string DeriveDescription(std::string_view member, int maxLength) {
  if (maxLength <= 0) return "";
  const std::size_t length = static_cast<std::size_t>(maxLength);
  std::vector<std::string> lines = CleanDizLines(member);
  std::size_t first = FirstTextLine(lines);
  if (first == lines.size()) return "";
  std::string description = SquashBlanks(lines[first]);
  for (std::size_t i = first + 1; i < lines.size() && description.size() < length; ++i) {
    if (IsEmptyDizLine(lines[i])) continue;
    std::string next = SquashBlanks(lines[i]);
    if (description.size() + 1 + next.size() > length) break;
    description += ' ';
    description += next;
  }
  return CutToLength(std::move(description), length);
}

std::vector<std::string> DizDisplayLines(std::string_view member) {
  std::vector<std::string> lines = CleanDizLines(member);
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;  // trailing blanks are already gone
  std::vector<std::string> shown;
  for (std::size_t i = first; i < lines.size() && shown.size() < kDizDisplayLines; ++i) {
    shown.push_back(lines[i].substr(0, kDizDisplayColumns));
  }
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

}  // namespace taglis
