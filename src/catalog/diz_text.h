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

// Whether a cleaned line counts as empty: it holds no letter and no digit
// (blanks, rules of dashes, box drawing and block graphics only).
bool IsEmptyDizLine(std::string_view line);

// The one description a member gives for a maximum length of `maxLength`:
// the first line that holds a letter or a digit, with the following
// non-empty lines joined to it by one blank while the whole fits; runs of
// blanks made one, blanks at either end dropped; cut to maxLength at a word
// boundary in the last third, else at maxLength. Empty when no line holds a
// letter or a digit or maxLength is not positive.
std::string DeriveDescription(std::string_view member, int maxLength);

inline constexpr std::size_t kDizDisplayLines = 6;
inline constexpr std::size_t kDizDisplayColumns = 75;

// The lines shown on the description screen, art included: from the first
// line that is not blank, up to kDizDisplayLines of them, each cut to
// kDizDisplayColumns, blank lines at the end dropped.
std::vector<std::string> DizDisplayLines(std::string_view member);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DIZ_TEXT_H_
