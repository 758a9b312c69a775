// A FILE_ID.DIZ member read as lines: the cut at Ctrl-Z and SAUCE, escape
// sequences and control bytes dropped (CleanDizLines), and the lines shown
// on the description screen (DizDisplayLines).

#include "catalog/diz_lines.h"

#include "catalog/diz_chars.h"
#include "catalog/diz_text.h"

// Implementation details: cleaning works on bytes in one pass, so a member
// that is mostly escape sequences or NULs costs no more than its length. A
// line ends at CR LF, LF or a lone CR, as DOS editors and art tools write
// them. The SAUCE record (128 bytes at the very end, "SAUCE00", with an
// optional "COMNT" block of 64-byte comment lines before it) is the metadata
// art tools append; it normally follows a Ctrl-Z, which already ends the text.

namespace taglis {

namespace diz {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kEscape = '\x1B';
constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kSauceCommentCount = 104;  // offset of the comment count
constexpr std::size_t kCommentLineSize = 64;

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

}  // namespace

CleanLineReader::CleanLineReader(std::string_view member) : text_(CutAtEndOfText(member)) {}

bool CleanLineReader::Next(std::string& line) {
  line.clear();
  while (at_ < text_.size()) {
    const unsigned char byte = static_cast<unsigned char>(text_[at_]);
    if (IsKept(byte)) {
      std::size_t end = at_ + 1;
      while (end < text_.size() && IsKept(static_cast<unsigned char>(text_[end]))) ++end;
      line.append(text_.substr(at_, end - at_));
      at_ = end;
    } else if (byte == '\r' || byte == '\n') {
      at_ += (byte == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ? 2 : 1;
      TrimTrailingBlanks(line);
      return true;
    } else if (byte == static_cast<unsigned char>(kEscape)) {
      at_ += EscapeLength(text_, at_);
    } else {
      if (byte == '\t') line += ' ';
      ++at_;
    }
  }
  if (line.empty()) return false;
  TrimTrailingBlanks(line);
  return true;
}

}  // namespace diz

std::vector<std::string> CleanDizLines(std::string_view member) {
  diz::CleanLineReader reader(member);
  std::vector<std::string> lines;
  for (std::string line; reader.Next(line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> DizDisplayLines(std::string_view member) {
  diz::CleanLineReader reader(member);
  std::vector<std::string> shown;
  std::string line;
  while (reader.Next(line) && line.empty()) {
  }  // trailing blanks are already gone
  if (line.empty()) return shown;
  do {
    if (line.size() > kDizDisplayColumns) line.resize(kDizDisplayColumns);
    shown.push_back(line);
  } while (shown.size() < kDizDisplayLines && reader.Next(line));
  while (!shown.empty() && shown.back().empty()) shown.pop_back();
  return shown;
}

}  // namespace taglis
