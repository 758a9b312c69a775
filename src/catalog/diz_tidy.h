#ifndef TAGLIS_CATALOG_DIZ_TIDY_H_
#define TAGLIS_CATALOG_DIZ_TIDY_H_

// Internal to the FILE_ID.DIZ units: a cleaned line tidied as it would stand
// in a description.

#include <string>
#include <string_view>

namespace taglis::diz {

// The opening bracket that `closing` closes; '\0' when it is no closing bracket.
char OpeningBracketOf(char closing);

// A cleaned line as it would stand in a description: rules, frames, the
// brackets they leave empty and the banner marks around a title gone,
// blanks squashed; into `tidied`, whose room serves line after line.
void TidyLine(std::string_view line, std::string& tidied);

}  // namespace taglis::diz

#endif  // TAGLIS_CATALOG_DIZ_TIDY_H_
