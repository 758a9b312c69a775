#ifndef TAGLIS_LISTINGS_RECORD_SHAPE_H_
#define TAGLIS_LISTINGS_RECORD_SHAPE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace taglis {

// Name, size, date and the blanks between them: the description field of a
// record with a 7-column size starts after these.
inline constexpr std::size_t kColumnsBeforeDescription = 33;

// How often each value came up, to find a listing's usual one (its record
// length, its description width): the most common, the first seen of equals.
class Tally {
 public:
  void Add(std::size_t value) {
    if (counts_[value]++ == 0) order_.push_back(value);
  }
  bool Empty() const { return order_.empty(); }
  // 0 when nothing was added.
  std::size_t MostCommon() const;

 private:
  std::unordered_map<std::size_t, std::size_t> counts_;
  std::vector<std::size_t> order_;
};

// Whether a record line's size field is the "%" form of a size of
// 10,000,000 bytes or more.
bool HasPercentSize(const std::string& line);

// The category code of a record line written with a description field of
// `descriptionWidth` (blanks at its end cut); none when the line is too
// short to hold one.
std::optional<std::string> CategoryCodeOfRecord(const std::string& line, std::size_t descriptionWidth);

// Where a listing line leaves the columns its fields are read from: the
// name in 1-12, the size in 15-21, the date in 24-31 with a blank pair
// between each two, and the description field of `descriptionWidth` from
// column 34 (as far as a stored line reaches), which a description taken
// over from the line fills.
struct MisplacedFields {
  std::size_t column = 0;  // the first column out of place, counting from 1
  // The description goes on past its field in the middle of a word (column
  // is the first past the field), rather than a blank pair holding a byte.
  bool descriptionRunsOn = false;
};

// Nothing when the fields stand in their columns. A line that ends with a
// category code right after a full description field (a record) stands so.
std::optional<MisplacedFields> FindMisplacedFields(const std::string& line, std::size_t descriptionWidth);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_RECORD_SHAPE_H_
