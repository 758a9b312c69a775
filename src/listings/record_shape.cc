#include "listings/record_shape.h"

// Implementation details: a record is the name (12 columns), two blanks, the
// size field (7 columns, or "%" and all the digits), two blanks, the date
// (8), two blanks, the description field and the category code; RBBS reads
// the listing as fixed-length records, so the shape of the usual record is
// what every other line is measured by.

#include <algorithm>

#include "listings/listing_store.h"
#include "platform/plain_text.h"

namespace taglis {

namespace {

constexpr std::size_t kSizeStart = 14;
constexpr std::size_t kSizeWidth = 7;
constexpr std::size_t kDateAndBlanks = 2 + 8 + 2;
constexpr std::size_t kFieldGaps[] = {12, 13, 21, 22, 31, 32};  // offsets of the blank pairs
constexpr std::size_t kLongestCode = 3;

}  // namespace

std::size_t Tally::MostCommon() const {
  std::size_t best = 0, bestCount = 0;
  for (std::size_t value : order_) {
    const std::size_t count = counts_.at(value);
    if (count > bestCount) {
      best = value;
      bestCount = count;
    }
  }
  return best;
}

bool HasPercentSize(const std::string& line) { return line.size() > kSizeStart && line[kSizeStart] == '%'; }

std::optional<std::string> CategoryCodeOfRecord(const std::string& line, std::size_t descriptionWidth) {
  std::size_t sizeEnd = kSizeStart + kSizeWidth;
  if (HasPercentSize(line)) {
    sizeEnd = line.find(' ', kSizeStart);
    if (sizeEnd == std::string::npos) return std::nullopt;
  }
  const std::size_t codeStart = sizeEnd + kDateAndBlanks + descriptionWidth;
  if (line.size() <= codeStart) return std::nullopt;
  return WithoutTrailingBlanks(line.substr(codeStart));
}

std::optional<MisplacedFields> FindMisplacedFields(const std::string& line, std::size_t descriptionWidth) {
  for (std::size_t gap : kFieldGaps)
    if (gap < line.size() && line[gap] != ' ') return MisplacedFields{gap + 1, false};
  const std::size_t room = static_cast<std::size_t>(kListingLineWidth) - kColumnsBeforeDescription;
  const std::size_t fieldEnd = kColumnsBeforeDescription + std::min(descriptionWidth, room);
  if (descriptionWidth == 0 || line.size() <= fieldEnd) return std::nullopt;
  if (line[fieldEnd - 1] == ' ' || line[fieldEnd] == ' ') return std::nullopt;
  const std::string rest = WithoutTrailingBlanks(line.substr(fieldEnd));
  if (rest.size() <= kLongestCode && rest.find(' ') == std::string::npos) return std::nullopt;
  return MisplacedFields{fieldEnd + 1, true};
}

}  // namespace taglis
