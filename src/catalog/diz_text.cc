#include "catalog/diz_text.h"

// Implementation details: cleaning works on bytes in one pass, so a member
// that is mostly escape sequences or NULs costs no more than its length. A
// line ends at CR LF, LF or a lone CR, as DOS editors and art tools write
// them. The SAUCE record (128 bytes at the very end, "SAUCE00", with an
// optional "COMNT" block of 64-byte comment lines before it) is the metadata
// art tools append; it normally follows a Ctrl-Z, which already ends the text.
//
// The description is what a sysop would type: art, frames and rules go, a
// line of art that holds a few letters is still art, the archive's name
// standing alone is a label, and a cut ends on a word that ends a thought.
// Each line is tidied first and judged after, so a title inside a frame
// counts by its words alone. Tidying runs over a line a fixed number of
// times (one stack pass for the brackets), so a 64 KiB line costs its length.

#include <algorithm>

namespace taglis {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kEscape = '\x1B';
constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kSauceCommentCount = 104;  // offset of the comment count
constexpr std::size_t kCommentLineSize = 64;

// The words that leave a cut text hanging: articles, prepositions,
// conjunctions, pronouns, auxiliaries.
constexpr std::string_view kDanglingWords[] = {
    "a",  "an", "the",   "of", "for", "to", "and",  "or",  "in",  "on",   "with", "by",   "from", "is",
    "are", "it", "that", "which", "as", "at", "be", "can", "will", "you", "your", "this", "its",  "into"};
// Rules are drawn with these as well as with box drawing.
constexpr std::string_view kRuleCharacters = "-=*~_#+|";
// What a cut end may not keep: a comma (and its kin) or a dash.
constexpr std::string_view kDanglingPunctuation = ",;:- ";
constexpr std::size_t kShortestRule = 3;
constexpr std::size_t kShortestWord = 3;

bool IsAsciiLetter(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// ASCII letters and CP437's accented ones (and its sharp s).
bool IsLetter(unsigned char byte) {
  return IsAsciiLetter(byte) || (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5) || byte == 0xE1;
}

bool IsLetterOrDigit(unsigned char byte) { return IsLetter(byte) || IsDigit(byte); }

bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0xFF; }  // 0xFF: CP437's no-break space

// CP437's shades, box drawing and blocks (0xB0-0xDF), its small square, and
// the ASCII bar.
bool IsFrame(unsigned char byte) { return (byte >= 0xB0 && byte <= 0xDF) || byte == 0xFE || byte == '|'; }

bool IsRule(unsigned char byte) { return kRuleCharacters.find(static_cast<char>(byte)) != std::string_view::npos; }

bool IsFrameOrRule(unsigned char byte) { return IsFrame(byte) || IsRule(byte); }

// Punctuation that text is written with: ASCII's (the bar aside, a frame),
// CP437's currency signs, its Spanish marks and its guillemets.
bool IsOrdinaryPunctuation(unsigned char byte) {
  if (byte >= 0x21 && byte <= 0x7E) return !IsLetterOrDigit(byte) && byte != '|';
  return (byte >= 0x9B && byte <= 0x9F) || byte == 0xA8 || byte == 0xAD || byte == 0xAE || byte == 0xAF;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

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

// Every run of kShortestRule or more frame and rule characters becomes one
// blank.
std::string WithoutRules(std::string_view line) {
  std::string kept;
  for (std::size_t i = 0; i < line.size();) {
    if (!IsFrameOrRule(static_cast<unsigned char>(line[i]))) {
      kept += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && IsFrameOrRule(static_cast<unsigned char>(line[end]))) ++end;
    if (end - i >= kShortestRule) {
      kept += ' ';
    } else {
      kept.append(line.substr(i, end - i));
    }
    i = end;
  }
  return kept;
}

char OpeningBracketOf(char closing) {
  switch (closing) {
    case ')': return '(';
    case ']': return '[';
    case '}': return '{';
    case '>': return '<';
    default: return '\0';
  }
}

// Brackets that hold nothing but blanks (a rule's old place) go, nested ones
// too ("[(-----)]"), with one blank in their place. `line` has its blanks
// squashed, so looking back past the last blank is one step.
std::string WithoutEmptyBrackets(std::string_view line) {
  std::string kept;
  std::vector<std::size_t> open;  // positions in `kept` of brackets not yet closed
  for (char c : line) {
    if (c == '(' || c == '[' || c == '{' || c == '<') {
      open.push_back(kept.size());
    } else if (char opening = OpeningBracketOf(c); opening != '\0' && !open.empty() && kept[open.back()] == opening) {
      std::size_t at = open.back();
      open.pop_back();
      if (kept.find_last_not_of(' ') == at) {
        kept.resize(at);
        if (!kept.empty() && kept.back() != ' ') kept += ' ';
        continue;
      }
    }
    kept += c;
  }
  return kept;
}

// Frame characters at either end go, one or many, and so do rule characters
// there that stand apart from the words ("+-[", "]-+", "- "), while a rule
// character that is part of a word stays ("C++", "-v", "#1").
std::string_view WithoutFrameAtTheEnds(std::string_view line) {
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  std::size_t start = 0;
  while (start < line.size()) {
    if (IsBlank(byteAt(start)) || IsFrame(byteAt(start))) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < line.size() && IsRule(byteAt(end))) ++end;
    if (end == start || (end < line.size() && IsLetterOrDigit(byteAt(end)))) break;
    start = end;
  }
  std::size_t stop = line.size();
  while (stop > start) {
    if (IsBlank(byteAt(stop - 1)) || IsFrame(byteAt(stop - 1))) {
      --stop;
      continue;
    }
    std::size_t begin = stop;
    while (begin > start && IsRule(byteAt(begin - 1))) --begin;
    if (begin == stop || (begin > start && IsLetterOrDigit(byteAt(begin - 1)))) break;
    stop = begin;
  }
  return line.substr(start, stop - start);
}

// A cleaned line as it would stand in a description: rules, frames and the
// brackets they leave empty gone, blanks squashed.
std::string TidyLine(std::string_view line) {
  // Most lines of text hold none of these, and need only their blanks squashed.
  const bool plain = std::none_of(line.begin(), line.end(), [](char c) {
    return IsFrameOrRule(static_cast<unsigned char>(c)) || c == '(' || c == '[' || c == '{' || c == '<';
  });
  if (plain) return SquashBlanks(line);
  std::string tidied = WithoutEmptyBrackets(SquashBlanks(WithoutRules(line)));
  return SquashBlanks(WithoutFrameAtTheEnds(tidied));
}

// Whether a tidied line reads as text: more than half of its non-blank
// characters are letters, digits and ordinary punctuation, it holds a word
// of kShortestWord letters, and it is not one character repeated (a banner
// of x's is art, whatever its letters).
bool ReadsAsText(std::string_view line) {
  std::size_t nonBlank = 0, textual = 0, letterRun = 0;
  bool hasWord = false, oneCharacter = true;
  for (char c : line) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (IsBlank(byte)) {
      letterRun = 0;
      continue;
    }
    oneCharacter = oneCharacter && AsciiUpper(c) == AsciiUpper(line.front());
    ++nonBlank;
    letterRun = IsLetter(byte) ? letterRun + 1 : 0;
    hasWord = hasWord || letterRun >= kShortestWord;
    if (IsLetterOrDigit(byte) || IsOrdinaryPunctuation(byte)) ++textual;
  }
  return hasWord && !oneCharacter && 2 * textual > nonBlank;
}

// Whether a tidied line is the archive's own name, with or without its
// extension, in any letter case: a label, not a description.
bool IsArchiveLabel(std::string_view line, std::string_view archiveName) {
  if (archiveName.empty()) return false;
  std::size_t dot = archiveName.rfind('.');
  return SameIgnoringCase(line, archiveName) ||
         (dot != std::string_view::npos && dot > 0 && SameIgnoringCase(line, archiveName.substr(0, dot)));
}

bool IsDanglingWord(std::string_view word) {
  return std::any_of(std::begin(kDanglingWords), std::end(kDanglingWords),
                     [&](std::string_view dangling) { return SameIgnoringCase(word, dangling); });
}

// `text` without the words, commas and dashes at its end that would leave it
// hanging; `text` itself when nothing would be left.
std::string_view WithoutDanglingEnd(std::string_view text) {
  std::string_view rest = text;
  for (;;) {
    std::size_t end = rest.find_last_not_of(kDanglingPunctuation);
    if (end == std::string_view::npos) return text;
    rest = rest.substr(0, end + 1);
    std::size_t blank = rest.rfind(' ');
    if (!IsDanglingWord(blank == std::string_view::npos ? rest : rest.substr(blank + 1))) return rest;
    if (blank == std::string_view::npos) return text;
    rest = rest.substr(0, blank);
  }
}

// Where a text that is cut (too long, or followed by text left out) ends: at
// its last sentence end within `length` when that keeps two thirds of it;
// else at the last blank within `length` in the last third of it, without
// a dangling end; else at `length`.
std::string CutWithoutDanglingEnd(std::string_view text, std::size_t length) {
  for (std::size_t kept = std::min(text.size(), length); kept > 0 && 3 * kept >= 2 * length; --kept) {
    char last = text[kept - 1];
    bool sentenceEnd = last == '.' || last == '!' || last == '?';
    if (sentenceEnd && (kept == text.size() || text[kept] == ' ')) return std::string(text.substr(0, kept));
  }
  std::string_view cut = text;
  if (text.size() > length) {
    std::size_t thirdStart = length - length / 3;
    std::size_t blank = length;
    while (blank > 0 && blank >= thirdStart && text[blank] != ' ') --blank;
    if (blank == 0 || blank < thirdStart) {
      std::string atLength(text.substr(0, length));
      TrimTrailingBlanks(atLength);
      return atLength;
    }
    cut = text.substr(0, blank);
  }
  std::string ended(WithoutDanglingEnd(cut));
  TrimTrailingBlanks(ended);
  return ended;
}

// The first line from `from` on that reads as text once tidied, labels
// passed over: its index, and its tidied text in `tidied`; lines.size()
// when there is none. Lines are tidied only as far as they are needed.
std::size_t NextTextLine(const std::vector<std::string>& lines, std::size_t from, std::string_view archiveName,
                         std::string& tidied) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    tidied = TidyLine(lines[i]);
    if (ReadsAsText(tidied) && !IsArchiveLabel(tidied, archiveName)) return i;
  }
  return lines.size();
}

}  // namespace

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

std::string DeriveDescription(std::string_view member, int maxLength, std::string_view archiveName) {
  if (maxLength <= 0) return "";
  const std::size_t length = static_cast<std::size_t>(maxLength);
  const std::vector<std::string> lines = CleanDizLines(member);
  std::string line;
  std::size_t at = NextTextLine(lines, 0, archiveName, line);
  if (at == lines.size()) return "";
  std::string description = std::move(line);
  bool textLeftOut = false;
  while ((at = NextTextLine(lines, at + 1, archiveName, line)) < lines.size()) {
    if (description.size() + 1 + line.size() > length) {
      textLeftOut = true;
      break;
    }
    description += ' ';
    description += line;
  }
  // Text left out is a cut as well: "... 3 utilities for the" stops mid-sentence.
  if (description.size() <= length && !textLeftOut) return description;
  return CutWithoutDanglingEnd(description, length);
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
