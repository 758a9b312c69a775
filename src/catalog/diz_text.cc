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
#include <array>
#include <cstdint>
#include <utility>

namespace taglis {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kEscape = '\x1B';
constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kSauceCommentCount = 104;  // offset of the comment count
constexpr std::size_t kCommentLineSize = 64;

// The words that leave a cut text hanging, because they need what follows:
// articles and determiners, prepositions, conjunctions, pronouns,
// auxiliaries, and words that need an object or a noun. This is the one list
// of them.
constexpr std::string_view kDanglingWords[] = {
    // articles and determiners
    "a", "an", "the", "this", "these", "those", "its", "your", "their", "his", "her", "our", "my", "every", "each",
    "all", "any", "some", "no", "both", "such", "another",
    // prepositions
    "of", "for", "to", "in", "on", "with", "by", "from", "at", "into", "onto", "about", "over", "under",
    "between", "through", "via", "without", "within", "per", "like", "as", "upon",
    // conjunctions
    "and", "or", "but", "nor", "if", "because", "while", "when", "where", "that", "which", "who", "whose", "so",
    "&", "w/",
    // pronouns and auxiliaries
    "it", "you", "is", "are", "be", "can", "will",
    // words that need an object or a noun
    "allows", "lets", "enables", "than", "better", "more", "less", "very", "copyright", "(c)"};
// Words that open a new phrase or clause (relative pronouns, conjunctions,
// prepositions that start an adverbial phrase): what stands before one seldom
// needs it, so a cut at a word goes before one. Not "to", "of", "as" or
// "than", which finish what stands before them ("allows the user | to").
constexpr std::string_view kPhraseOpeners[] = {"that", "which", "who", "whose", "where", "when", "while",
                                               "and", "or", "but", "with", "without", "for", "from", "by",
                                               "in", "on", "under", "via", "using", "including"};
// A full stop after these is no sentence end ("Prof. Timo Salmi").
constexpr std::string_view kAbbreviations[] = {"prof", "dr", "mr", "mrs", "ms", "st", "vs", "no", "vol", "e.g",
                                               "i.e", "approx", "incl", "dept", "jr", "sr"};
template <std::size_t N>
constexpr std::size_t LongestOf(const std::string_view (&words)[N]) {
  std::size_t longest = 0;
  for (std::string_view word : words) longest = std::max(longest, word.size());
  return longest;
}
// The look-up packs a word of a list into 16 bytes.
static_assert(LongestOf(kDanglingWords) <= 16 && LongestOf(kPhraseOpeners) <= 16 &&
              LongestOf(kAbbreviations) <= 16);

// Rules are drawn with these as well as with box drawing.
constexpr std::string_view kRuleCharacters = "-=*~_#+|";
// What a cut end may not keep: a comma (and its kin) or a dash.
constexpr std::string_view kDanglingPunctuation = ",;:- ";
constexpr std::size_t kShortestRule = 3;
constexpr std::size_t kShortestWord = 3;
// FILE_ID.DIZ lines are written at most this wide.
constexpr std::size_t kDizWidth = 45;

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

bool IsRule(unsigned char byte) {
  // Asked of every byte of every line: a table, not a search of kRuleCharacters.
  static const std::array<bool, 256> isRule = [] {
    std::array<bool, 256> table{};
    for (char c : kRuleCharacters) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  return isRule[byte];
}

bool IsFrameOrRule(unsigned char byte) { return IsFrame(byte) || IsRule(byte); }

// Arrows that point at a title: ASCII's angle brackets and CP437's guillemets.
bool IsArrow(unsigned char byte) { return byte == '<' || byte == '>' || byte == 0xAE || byte == 0xAF; }

bool IsBannerMark(unsigned char byte) { return IsRule(byte) || IsArrow(byte); }

// Punctuation that text is written with: ASCII's (the bar aside, a frame),
// CP437's currency signs, its Spanish marks and its guillemets.
bool IsOrdinaryPunctuation(unsigned char byte) {
  if (byte >= 0x21 && byte <= 0x7E) return !IsLetterOrDigit(byte) && byte != '|';
  return (byte >= 0x9B && byte <= 0x9F) || byte == 0xA8 || byte == 0xAD || byte == 0xAE || byte == 0xAF;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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

// The cleaned lines of a member, one at a time: the description and the
// screen need only the first few, and a run of text bytes is copied whole.
class CleanLineReader {
 public:
  explicit CleanLineReader(std::string_view member) : text_(CutAtEndOfText(member)) {}

  // The next cleaned line, into `line`; false when there is none. A last
  // line without its line end is a line when it holds anything at all.
  bool Next(std::string& line) {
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

 private:
  static bool IsKept(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Runs of blanks made one; blanks at either end dropped; into `squashed`.
// A word is copied whole.
void SquashBlanksInto(std::string_view line, std::string& squashed) {
  squashed.clear();
  squashed.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    if (IsBlank(static_cast<unsigned char>(line[at]))) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    while (end < line.size() && !IsBlank(static_cast<unsigned char>(line[end]))) ++end;
    if (!squashed.empty()) squashed += ' ';
    squashed.append(line.substr(at, end - at));
    at = end;
  }
}

std::string SquashBlanks(std::string_view line) {
  std::string squashed;
  SquashBlanksInto(line, squashed);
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
// and arrows there that stand apart from the words ("+-[", "]-+", "- ",
// ">>> "), while a rule character that is part of a word stays ("C++", "-v",
// "#1", "<ASP>").
std::string_view WithoutFrameAtTheEnds(std::string_view line) {
  auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
  std::size_t start = 0;
  while (start < line.size()) {
    if (IsBlank(byteAt(start)) || IsFrame(byteAt(start))) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < line.size() && IsBannerMark(byteAt(end))) ++end;
    if (end == start || (end < line.size() && IsLetterOrDigit(byteAt(end)))) break;
    start = end;
  }
  // A dash or two after the last word, with no mark before the first, is
  // punctuation: the text goes on in a new part on the next line.
  const bool marksBefore = std::any_of(line.begin(), line.begin() + start, [](char c) {
    return IsBannerMark(static_cast<unsigned char>(c));
  });
  std::size_t stop = line.size();
  while (stop > start) {
    if (IsBlank(byteAt(stop - 1)) || IsFrame(byteAt(stop - 1))) {
      --stop;
      continue;
    }
    std::size_t begin = stop;
    while (begin > start && IsBannerMark(byteAt(begin - 1))) --begin;
    if (begin == stop || (begin > start && IsLetterOrDigit(byteAt(begin - 1)))) break;
    const bool dash = stop - begin <= 2 && std::all_of(line.begin() + begin, line.begin() + stop,
                                                        [](char c) { return c == '-'; });
    if (dash && !marksBefore && begin > start && IsBlank(byteAt(begin - 1))) break;
    stop = begin;
  }
  return line.substr(start, stop - start);
}

// The same marks on both sides, touching the title ("++LoadIT Editor++",
// "**Title**"), go in pairs; marks on one side alone are part of a word.
std::string_view WithoutPairedMarks(std::string_view line) {
  auto isMark = [](char c) { return IsBannerMark(static_cast<unsigned char>(c)); };
  std::size_t lead = 0, trail = 0;
  while (lead < line.size() && isMark(line[lead])) ++lead;
  while (trail < line.size() - lead && isMark(line[line.size() - 1 - trail])) ++trail;
  if (lead < 2 || trail < 2 || lead + trail >= line.size()) return line;
  return line.substr(lead, line.size() - lead - trail);
}

// A line that is nothing but bracketed groups ("[HWiNFO] [v4.5.0]",
// "< Archive Identifier v2.50 (16 Feb 1999) >") is a banner: the text inside
// stays, the outer brackets go. Any other line is kept as it is.
std::string WithoutBannerBrackets(std::string_view line) {
  std::string inside;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    const char opening = line[i];
    const char closing = opening == '[' ? ']' : opening == '<' ? '>' : opening == '{' ? '}' : opening == '(' ? ')' : 0;
    if (closing == 0) return std::string(line);
    int depth = 0;
    std::size_t end = i;
    for (; end < line.size(); ++end) {
      if (line[end] == opening) ++depth;
      if (line[end] == closing && --depth == 0) break;
    }
    if (end == line.size()) return std::string(line);
    if (!inside.empty()) inside += ' ';
    inside.append(line.substr(i + 1, end - i - 1));
    i = end + 1;
  }
  return SquashBlanks(inside);
}

// A cleaned line as it would stand in a description: rules, frames, the
// brackets they leave empty and the banner marks around a title gone,
// blanks squashed; into `tidied`, whose room serves line after line.
void TidyLine(std::string_view line, std::string& tidied) {
  // Most lines of text hold none of these, and need only their blanks squashed.
  static const std::array<bool, 256> needsTidying = [] {
    std::array<bool, 256> table{};
    for (std::size_t i = 0; i < table.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(i);
      table[i] = IsFrameOrRule(byte) || IsArrow(byte) || byte == '(' || byte == '[' || byte == '{';
    }
    return table;
  }();
  const bool plain =
      std::none_of(line.begin(), line.end(), [](char c) { return needsTidying[static_cast<unsigned char>(c)]; });
  if (plain) return SquashBlanksInto(line, tidied);
  std::string art = WithoutEmptyBrackets(SquashBlanks(WithoutRules(line)));
  art = SquashBlanks(WithoutFrameAtTheEnds(art));
  art = WithoutBannerBrackets(WithoutPairedMarks(art));
  SquashBlanksInto(WithoutFrameAtTheEnds(art), tidied);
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

// A list of short words in lower case, and a word looked up in it in any
// letter case. Each word is held as its bytes lower-cased and packed into
// two numbers (no word holds a NUL), so a look-up is a binary search over
// pairs of numbers, never over text.
class WordList {
 public:
  template <std::size_t N>
  explicit WordList(const std::string_view (&words)[N]) {
    for (std::string_view word : words) keys_.push_back(KeyOf(word));
    std::sort(keys_.begin(), keys_.end());
  }

  bool Holds(std::string_view word) const {
    if (word.empty() || word.size() > kLongest) return false;
    return std::binary_search(keys_.begin(), keys_.end(), KeyOf(word));
  }

 private:
  static constexpr std::size_t kLongest = 16;  // longer than any word of the lists
  using Key = std::pair<std::uint64_t, std::uint64_t>;

  static Key KeyOf(std::string_view word) {
    std::uint64_t halves[2] = {0, 0};
    for (std::size_t i = 0; i < word.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(AsciiLower(word[i]));
      halves[i / 8] |= std::uint64_t{byte} << (8 * (7 - i % 8));
    }
    return {halves[0], halves[1]};
  }

  std::vector<Key> keys_;
};

bool IsDanglingWord(std::string_view word) {
  static const WordList list(kDanglingWords);
  return list.Holds(word);
}

bool IsAbbreviation(std::string_view word) {
  static const WordList list(kAbbreviations);
  if (word.size() == 1) return IsLetter(static_cast<unsigned char>(word[0]));  // "v. 1.25", "Allan H. Smith"
  return list.Holds(word);
}

// Whether a word (as it stands between blanks) leaves a cut text hanging: a
// word that needs what follows, an abbreviation ("Prof."), or a quotation or
// bracket it opens and does not close.
bool LeavesHanging(std::string_view word) {
  if (IsDanglingWord(word)) return true;
  if (word.size() >= 2 && word.back() == '.' && IsAbbreviation(word.substr(0, word.size() - 1))) return true;
  for (auto [opening, closing] : {std::pair{'"', '"'}, std::pair{'(', ')'}, std::pair{'[', ']'}}) {
    if (word.front() == opening && word.find(closing, 1) == std::string_view::npos) return true;
  }
  return false;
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
    if (!LeavesHanging(blank == std::string_view::npos ? rest : rest.substr(blank + 1))) return rest;
    if (blank == std::string_view::npos) return text;
    rest = rest.substr(0, blank);
  }
}

// Where a text that is cut at a word ends: at the last blank within
// `length` in the last third of it, without a dangling end; else at
// `length`.
std::string CutWithoutDanglingEnd(std::string_view text, std::size_t length) {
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

// A line of the text as it joins the running text: its tidied words, and
// whether art, a rule, a label or a blank line stood before it (a new part).
struct TextLine {
  std::string text;
  bool afterGap = false;
};

// The lines that read as text once tidied, labels passed over, as far as the
// description can use them: lines are tidied only until their text runs
// past `length`, as a cut is made then whatever follows. `moreLeft` tells
// whether lines were left unread.
std::vector<TextLine> TextLines(CleanLineReader& reader, std::size_t length, std::string_view archiveName,
                                bool& moreLeft) {
  std::vector<TextLine> text;
  text.reserve(4);  // the width takes a few lines at most
  std::string line, tidied;
  std::size_t total = 0;
  bool gap = false;
  moreLeft = false;
  while (reader.Next(line)) {
    TidyLine(line, tidied);
    if (!ReadsAsText(tidied) || IsArchiveLabel(tidied, archiveName)) {
      gap = !text.empty();
      continue;
    }
    total += tidied.size() + 1;
    text.push_back({std::move(tidied), gap});
    tidied.clear();  // moved from: made empty to serve the next line
    gap = false;
    if (total > length + 1) {
      moreLeft = reader.Next(line);
      break;
    }
  }
  return text;
}

bool IsLower(unsigned char byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 0x81 && byte <= 0x8D); }

// The word that ends `text`, without the punctuation around it.
std::string_view LastWord(std::string_view text) {
  std::size_t end = text.find_last_not_of(" .,;:!?-)]}>\"'");
  if (end == std::string_view::npos) return {};
  text = text.substr(0, end + 1);
  std::size_t blank = text.rfind(' ');
  std::string_view word = blank == std::string_view::npos ? text : text.substr(blank + 1);
  std::size_t first = word.find_first_not_of("([{<\"'");
  return first == std::string_view::npos ? std::string_view{} : word.substr(first);
}

bool EndsWithDanglingWord(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return true;
  if (kDanglingPunctuation.find(text[end]) != std::string_view::npos) return true;
  const std::size_t blank = text.rfind(' ', end);
  const std::size_t start = blank == std::string_view::npos ? 0 : blank + 1;
  if (IsDanglingWord(text.substr(start, end + 1 - start))) return true;  // "(c)" as it stands
  std::string_view word = LastWord(text.substr(0, end + 1));
  return IsDanglingWord(word) || (text[end] == '.' && IsAbbreviation(word));  // "from Prof."
}

// Whether the '.', '!' or '?' at `at` ends a sentence: a blank or the end
// follows (after a closing quote or bracket), it is no ellipsis, and the word
// before a full stop is no abbreviation.
std::size_t SentenceEndAt(std::string_view text, std::size_t at) {
  std::size_t after = at + 1;
  while (after < text.size() && (text[after] == '"' || text[after] == '\'' || text[after] == ')')) ++after;
  if (after < text.size() && text[after] != ' ') return 0;
  if (text[at] == '.') {
    if ((at > 0 && text[at - 1] == '.') || (at + 1 < text.size() && text[at + 1] == '.')) return 0;
    std::size_t blank = text.rfind(' ', at);
    std::size_t wordStart = blank == std::string_view::npos ? 0 : blank + 1;
    std::string_view word = text.substr(wordStart, at - wordStart);
    if (word.empty() || IsAbbreviation(word)) return 0;
  }
  return after;
}

// "version 2.1", "ver. 2.1" and "ver 2.1" say "v2.1": the one abbreviation
// the field's width calls for.
void AbbreviateVersions(std::string& line) {
  // Only a word that starts "ver" can change: most lines hold none.
  bool mayHold = false;
  for (std::size_t at = 0; !mayHold && at + 3 <= line.size(); ++at) {
    mayHold = AsciiUpper(line[at]) == 'V' && (at == 0 || line[at - 1] == ' ' || line[at - 1] == '(') &&
              SameIgnoringCase(std::string_view(line).substr(at, 3), "ver");
  }
  if (!mayHold) return;
  // Built by appending: g++ 12 misjudges an in-place replace (-Wrestrict).
  std::string abbreviated;
  for (std::size_t at = 0; at < line.size();) {
    std::size_t wordEnd = std::min(line.find(' ', at), line.size());
    std::string_view word = std::string_view(line).substr(at, wordEnd - at);
    const bool beforeNumber = wordEnd + 1 < line.size() && IsDigit(static_cast<unsigned char>(line[wordEnd + 1]));
    if (!word.empty() && word.front() == '(') {
      abbreviated += '(';
      word.remove_prefix(1);
    }
    if (beforeNumber &&
        (SameIgnoringCase(word, "version") || SameIgnoringCase(word, "ver.") || SameIgnoringCase(word, "ver"))) {
      abbreviated += 'v';
    } else {
      abbreviated.append(word);
      if (wordEnd < line.size()) abbreviated += ' ';
    }
    at = wordEnd + 1;
  }
  line = std::move(abbreviated);
}

bool SameWord(std::string_view a, std::string_view b) {
  auto bare = [](std::string_view word) {
    std::size_t end = word.find_last_not_of(".,;:-");
    return end == std::string_view::npos ? word : word.substr(0, end + 1);
  };
  return SameIgnoringCase(bare(a), bare(b));
}

// The word of `text` that starts at `at`, up to the next blank; `at` moves
// past that blank.
std::string_view NextWord(std::string_view text, std::size_t& at) {
  const std::size_t blank = std::min(text.find(' ', at), text.size());
  std::string_view word = text.substr(at, blank - at);
  at = blank + 1;
  return word;
}

std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  words.reserve(16);
  for (std::size_t at = 0; at < text.size();) words.push_back(NextWord(text, at));
  return words;
}

// Whether every word of `first` begins `second`, word by word.
bool WordsBegin(std::string_view first, std::string_view second) {
  std::size_t inFirst = 0, inSecond = 0;
  while (inFirst < first.size()) {
    if (inSecond >= second.size()) return false;
    if (!SameWord(NextWord(first, inFirst), NextWord(second, inSecond))) return false;
  }
  return true;
}

// A title said twice in a row is said once: a title line that the next line
// begins with again, or the first words repeated at once ("Goto Directory
// Goto Directory v1.0").
void DropDoubledTitle(std::vector<TextLine>& text) {
  if (text.size() >= 2 && WordsBegin(text[0].text, text[1].text)) text.erase(text.begin());
  if (text.empty()) return;
  std::vector<std::string_view> words = Words(text[0].text);
  for (std::size_t count = words.size() / 2; count > 0; --count) {
    if (!std::equal(words.begin(), words.begin() + count, words.begin() + count, SameWord)) continue;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < count; ++i) letters += words[i].size();
    if (letters < kShortestWord) break;
    std::size_t secondStart = static_cast<std::size_t>(words[count].data() - text[0].text.data());
    text[0].text.erase(0, secondStart);
    break;
  }
}

// Whether the text before `at` since the last sentence end is one word.
bool OneWordSinceSentenceEnd(std::string_view text, std::size_t at) {
  std::size_t blank = text.rfind(' ', at);
  if (blank == std::string_view::npos) return true;
  std::size_t before = text.find_last_not_of(' ', blank);
  return before == std::string_view::npos || text[before] == '.' || text[before] == '!' || text[before] == '?';
}

std::size_t FirstWordLength(std::string_view line) { return std::min(line.find(' '), line.size()); }

// Whether the bracket at `at` closes one opened before it in `text`.
bool ClosesBracket(std::string_view text, std::size_t at) {
  const char opening = OpeningBracketOf(text[at]);
  std::size_t open = text.rfind(opening, at);
  return open != std::string_view::npos && text.find(text[at], open) == at;
}

bool IsPhraseOpener(std::string_view word) {
  static const WordList list(kPhraseOpeners);
  return list.Holds(word);
}

// The text before the last phrase opener that starts within `length + 1`,
// keeping at least half of `length` and ending on no word that needs what
// follows; empty when there is none.
std::string_view CutBeforePhraseOpener(std::string_view text, std::size_t length) {
  for (std::size_t blank = text.rfind(' ', std::min(length, text.size() - 1)); blank != std::string_view::npos;
       blank = blank == 0 ? std::string_view::npos : text.rfind(' ', blank - 1)) {
    if (2 * blank < length) break;
    std::size_t wordEnd = std::min(text.find(' ', blank + 1), text.size());
    if (!IsPhraseOpener(text.substr(blank + 1, wordEnd - blank - 1))) continue;
    std::string_view kept = text.substr(0, blank);
    if (!EndsWithDanglingWord(kept)) return kept;
  }
  return {};
}

// The running text of the lines, and the places where it may be cut so that
// it ends on a whole thought (each the length of what is kept).
struct RunningText {
  std::string text;
  std::vector<std::size_t> cuts;
};

// Lines that go on with a sentence are joined as running text. A line goes
// on into the next unless it ends a sentence, or was broken on purpose: the
// next line starts a new part (after art or a blank line), or begins with no
// small letter although its first word would have fitted on this line, and
// this line ends on no word or mark that needs what follows.
RunningText Join(const std::vector<TextLine>& lines) {
  std::size_t longest = kDizWidth;
  for (const TextLine& line : lines) longest = std::max(longest, line.text.size());
  RunningText running;
  std::string& text = running.text;
  std::size_t total = 0;
  for (const TextLine& line : lines) total += line.text.size() + 1;
  text.reserve(total);
  running.cuts.reserve(16);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i].text;
    if (i > 0) {
      const unsigned char last = static_cast<unsigned char>(text.back());
      const unsigned char first = static_cast<unsigned char>(line.front());
      const bool hyphenated = last == '-' && text.size() >= 2 && IsLetterOrDigit(text[text.size() - 2]);
      if (hyphenated && IsLower(first) && IsLetter(static_cast<unsigned char>(text[text.size() - 2]))) {
        text.pop_back();  // "Proces-" "ses": one word again
      } else if (!hyphenated) {
        const std::size_t previous = lines[i - 1].text.size();
        const bool onPurpose =
            lines[i].afterGap || (!IsLower(first) && previous + 1 + FirstWordLength(line) <= longest);
        if (onPurpose && !EndsWithDanglingWord(text)) running.cuts.push_back(text.size());
        text += ' ';
      }
    }
    text += line;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const bool blankAfter = at + 1 == text.size() || text[at + 1] == ' ';
    if (c == '.' || c == '!' || c == '?') {
      if (std::size_t end = SentenceEndAt(text, at); end > 0) running.cuts.push_back(end);
    } else if ((c == ',' || c == ';') && blankAfter) {
      running.cuts.push_back(at);  // before it
    } else if (c == ':' && blankAfter && !OneWordSinceSentenceEnd(text, at)) {
      running.cuts.push_back(at);  // before it, not after a label ("Syntax:", "Includes:")
    } else if ((c == ')' || c == ']') && blankAfter && ClosesBracket(text, at)) {
      running.cuts.push_back(at + 1);  // after it: the aside is whole
    } else if (c == ' ' && at + 1 < text.size()) {
      const char next = text[at + 1];
      if (next == '-' || next == '(' || next == '[') running.cuts.push_back(at);
    } else if (c == '-' && at > 0 && text[at - 1] != ' ' && at + 2 < text.size() && text[at + 1] == '-' &&
               text[at + 2] == ' ') {
      running.cuts.push_back(at);  // "utility-- everything"
    }
  }
  std::sort(running.cuts.begin(), running.cuts.end());
  return running;
}

}  // namespace

std::vector<std::string> CleanDizLines(std::string_view member) {
  CleanLineReader reader(member);
  std::vector<std::string> lines;
  for (std::string line; reader.Next(line);) lines.push_back(line);
  return lines;
}

std::string DeriveDescription(std::string_view member, int maxLength, std::string_view archiveName) {
  if (maxLength <= 0) return "";
  const std::size_t length = static_cast<std::size_t>(maxLength);
  bool moreLeft = false;
  CleanLineReader reader(member);
  std::vector<TextLine> lines = TextLines(reader, length, archiveName, moreLeft);
  for (TextLine& line : lines) AbbreviateVersions(line.text);
  DropDoubledTitle(lines);
  if (lines.empty()) return "";
  const RunningText running = Join(lines);
  const std::string& text = running.text;
  if (text.size() <= length && !moreLeft) {
    std::size_t end = text.find_last_not_of(kDanglingPunctuation);
    return end == std::string::npos ? text : text.substr(0, end + 1);
  }
  // The last place within the width that ends a whole thought and keeps at
  // least half of it; else the cut at a word.
  for (auto cut = running.cuts.rbegin(); cut != running.cuts.rend(); ++cut) {
    if (*cut > length || 2 * *cut < length) continue;
    std::string_view kept = std::string_view(text).substr(0, *cut);
    while (!kept.empty() && IsBlank(static_cast<unsigned char>(kept.back()))) kept.remove_suffix(1);
    if (!EndsWithDanglingWord(kept)) return std::string(kept);
  }
  if (std::string_view kept = CutBeforePhraseOpener(text, length); !kept.empty()) return std::string(kept);
  return CutWithoutDanglingEnd(text, length);
}

std::vector<std::string> DizDisplayLines(std::string_view member) {
  CleanLineReader reader(member);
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
