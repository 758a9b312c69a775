#ifndef TAGLIS_CATALOG_DIZ_LINES_H_
#define TAGLIS_CATALOG_DIZ_LINES_H_

// Internal to the FILE_ID.DIZ units: the reader of a member's cleaned lines
// (CleanDizLines, DizDisplayLines and the description all read through it).

#include <cstddef>
#include <string>
#include <string_view>

namespace taglis::diz {

// The cleaned lines of a member, one at a time: the description and the
// screen need only the first few, and a run of text bytes is copied whole.
class CleanLineReader {
 public:
  explicit CleanLineReader(std::string_view member);

  // The next cleaned line, into `line`; false when there is none. A last
  // line without its line end is a line when it holds anything at all.
  bool Next(std::string& line);

 private:
  static bool IsKept(unsigned char byte) { return byte >= 0x20 && byte != 0x7F; }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace taglis::diz

#endif  // TAGLIS_CATALOG_DIZ_LINES_H_
