// The one description a FILE_ID.DIZ member gives (DeriveDescription): the
// lines that read as text, joined as running text, cut where a thought ends.

#include "catalog/diz_text.h"

// Implementation details: the description is what a sysop would type: art,
// frames and rules go, a line of art that holds a few letters is still art,
// the archive's name standing alone is a label, and a cut ends on a word that
// ends a thought. Each line is tidied first and judged after, so a title
// inside a frame counts by its words alone.

#include <algorithm>
#include <utility>

#include "catalog/diz_chars.h"
#include "catalog/diz_lines.h"
#include "catalog/diz_tidy.h"
#include "catalog/diz_words.h"

namespace taglis {

namespace {

using diz::AsciiUpper;
using diz::CleanLineReader;
using diz::IsAbbreviation;
using diz::IsBlank;
using diz::IsDanglingWord;
using diz::IsDigit;
using diz::IsLetter;
using diz::IsLetterOrDigit;
using diz::IsOrdinaryPunctuation;
using diz::IsPhraseOpener;
using diz::OpeningBracketOf;
using diz::SameIgnoringCase;
using diz::TidyLine;
using diz::TrimTrailingBlanks;

// What a cut end may not keep: a comma (and its kin) or a dash.
constexpr std::string_view kDanglingPunctuation = ",;:- ";
constexpr std::size_t kShortestWord = 3;
// FILE_ID.DIZ lines are written at most this wide.
constexpr std::size_t kDizWidth = 45;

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

}  // namespace taglis
