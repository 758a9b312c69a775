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

// Why an uploaded-files listing line does not stand in its columns, or ""
// when it does: its size right-aligned in columns 15 to 21 (or in its "%"
// form), the date (MM-DD-YY) two blanks after it, and no text past the
// `descriptionWidth` columns of description the record takes from it, which
// would run straight into the record's category code ("...NNEW").
std::string UploadedLineShapeFault(const std::string& line, std::size_t descriptionWidth);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_RECORD_SHAPE_H_
