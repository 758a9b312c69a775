#ifndef TAGLIS_CATALOG_DIZ_WORDS_H_
#define TAGLIS_CATALOG_DIZ_WORDS_H_

// Internal to the FILE_ID.DIZ units: the look-ups of the word lists a cut
// of a description is judged by (the lists themselves are in diz_words.cc).

#include <string_view>

namespace taglis::diz {

// Whether `word`, in any letter case, needs what follows ("the", "for").
bool IsDanglingWord(std::string_view word);

// Whether a full stop after `word` is no sentence end ("Prof", a single letter).
bool IsAbbreviation(std::string_view word);

// Whether `word` opens a new phrase or clause ("that", "with").
bool IsPhraseOpener(std::string_view word);

}  // namespace taglis::diz

#endif  // TAGLIS_CATALOG_DIZ_WORDS_H_
