// The tidying of a FILE_ID.DIZ line: frames, rules, the brackets they leave
// empty and the banner marks around a title dropped, blanks squashed.

#include "catalog/diz_tidy.h"

// Tidying runs over a line a fixed number of times (one stack pass for the
// brackets), so a 64 KiB line costs its length.

#include <algorithm>
#include <array>
#include <vector>

#include "catalog/diz_chars.h"

namespace taglis::diz {

namespace {

constexpr std::size_t kShortestRule = 3;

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

}  // namespace

char OpeningBracketOf(char closing) {
  switch (closing) {
    case ')': return '(';
    case ']': return '[';
    case '}': return '{';
    case '>': return '<';
    default: return '\0';
  }
}

namespace {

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

}  // namespace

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

}  // namespace taglis::diz
