// The word lists of the FILE_ID.DIZ description (dangling words, phrase
// openers, abbreviations), each written down here once, and their look-ups.

#include "catalog/diz_words.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "catalog/diz_chars.h"

namespace taglis::diz {

namespace {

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

}  // namespace

bool IsDanglingWord(std::string_view word) {
  static const WordList list(kDanglingWords);
  return list.Holds(word);
}

bool IsAbbreviation(std::string_view word) {
  static const WordList list(kAbbreviations);
  if (word.size() == 1) return IsLetter(static_cast<unsigned char>(word[0]));  // "v. 1.25", "Allan H. Smith"
  return list.Holds(word);
}

bool IsPhraseOpener(std::string_view word) {
  static const WordList list(kPhraseOpeners);
  return list.Holds(word);
}

}  // namespace taglis::diz
