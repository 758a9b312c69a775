#ifndef TAGLIS_CATALOG_DIZ_TEXT_H_
#define TAGLIS_CATALOG_DIZ_TEXT_H_

#include <string>
#include <string_view>
#include <vector>

namespace taglis {

// The text of a FILE_ID.DIZ or DESC.SDI member: CP437 bytes, kept as bytes.

// Its lines after cleaning: cut at the first Ctrl-Z and at a SAUCE record;
// ANSI escape sequences, terminal control strings (OSC, DCS, SOS, PM, APC:
// ESC ] ... BEL and the like, up to their end) and every control byte
// dropped (a Tab becomes a blank); trailing blanks removed. No byte below
// 0x20 remains.
std::vector<std::string> CleanDizLines(std::string_view member);

// The one description a member of the archive named `archiveName` gives
// for a maximum length of `maxLength`, as a sysop would write it:
// - each cleaned line tidied: runs of three or more frame and rule
//   characters (CP437 box drawing and blocks, - = * ~ _ # + |) dropped
//   wherever they stand, with brackets they leave empty; frame characters
//   at either end dropped, and rule characters and arrows there that stand
//   apart from the words, and the same marks on both sides of a title; a
//   line of bracketed parts alone keeps what is inside; runs of blanks made
//   one, none at either end;
// - a tidied line counts when it reads as text (more than half of it
//   letters, digits and ordinary punctuation, a word of three letters, not
//   one character repeated) and is not the archive's name alone (a label);
// - "version", "ver." and "ver" before a number say "v"; a title said twice
//   in a row is said once;
// - the lines that count make one running text; the whole of it when it
//   fits, else it is cut at the last place within maxLength, keeping half
//   of it, where a thought ends (a sentence end, a line broken on purpose,
//   before a dash, colon, semicolon or bracket, after a bracket that closes
//   one opened, at a comma) and that ends on no word that needs what
//   follows; where there is none, before the last word that opens a phrase
//   or clause ("that", "with", "for"...) keeping half of it, else at a blank
//   in the last third without dangling words ("for the"), commas or dashes
//   at its end, else at maxLength.
// Empty when no line reads as text or maxLength is not positive.
std::string DeriveDescription(std::string_view member, int maxLength, std::string_view archiveName);

inline constexpr std::size_t kDizDisplayLines = 6;
inline constexpr std::size_t kDizDisplayColumns = 75;

// The lines shown on the description screen, art included: from the first
// line that is not blank, up to kDizDisplayLines of them, each cut to
// kDizDisplayColumns, blank lines at the end dropped.
std::vector<std::string> DizDisplayLines(std::string_view member);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DIZ_TEXT_H_
