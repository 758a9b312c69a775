#ifndef TAGLIS_CATALOG_DIZ_CHARS_H_
#define TAGLIS_CATALOG_DIZ_CHARS_H_

// Internal to the FILE_ID.DIZ units: what a CP437 byte of a member is
// (letter, digit, blank, frame, rule, arrow, punctuation), letter case, and
// trailing blanks.

#include <array>
#include <string>
#include <string_view>

namespace taglis::diz {

// Rules are drawn with these as well as with box drawing.
inline constexpr std::string_view kRuleCharacters = "-=*~_#+|";

inline bool IsAsciiLetter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}
inline bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// ASCII letters and CP437's accented ones (and its sharp s).
inline bool IsLetter(unsigned char byte) {
  return IsAsciiLetter(byte) || (byte >= 0x80 && byte <= 0x9A) || (byte >= 0xA0 && byte <= 0xA5) || byte == 0xE1;
}

inline bool IsLetterOrDigit(unsigned char byte) { return IsLetter(byte) || IsDigit(byte); }

inline bool IsBlank(unsigned char byte) { return byte == ' ' || byte == 0xFF; }  // 0xFF: CP437's no-break space

// CP437's shades, box drawing and blocks (0xB0-0xDF), its small square, and
// the ASCII bar.
inline bool IsFrame(unsigned char byte) { return (byte >= 0xB0 && byte <= 0xDF) || byte == 0xFE || byte == '|'; }

inline bool IsRule(unsigned char byte) {
  // Asked of every byte of every line: a table, not a search of kRuleCharacters.
  static const std::array<bool, 256> isRule = [] {
    std::array<bool, 256> table{};
    for (char c : kRuleCharacters) table[static_cast<unsigned char>(c)] = true;
    return table;
  }();
  return isRule[byte];
}

inline bool IsFrameOrRule(unsigned char byte) { return IsFrame(byte) || IsRule(byte); }

// Arrows that point at a title: ASCII's angle brackets and CP437's guillemets.
inline bool IsArrow(unsigned char byte) { return byte == '<' || byte == '>' || byte == 0xAE || byte == 0xAF; }

inline bool IsBannerMark(unsigned char byte) { return IsRule(byte) || IsArrow(byte); }

// Punctuation that text is written with: ASCII's (the bar aside, a frame),
// CP437's currency signs, its Spanish marks and its guillemets.
inline bool IsOrdinaryPunctuation(unsigned char byte) {
  if (byte >= 0x21 && byte <= 0x7E) return !IsLetterOrDigit(byte) && byte != '|';
  return (byte >= 0x9B && byte <= 0x9F) || byte == 0xA8 || byte == 0xAD || byte == 0xAE || byte == 0xAF;
}

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

inline void TrimTrailingBlanks(std::string& line) {
  while (!line.empty() && IsBlank(static_cast<unsigned char>(line.back()))) line.pop_back();
}

}  // namespace taglis::diz

#endif  // TAGLIS_CATALOG_DIZ_CHARS_H_
