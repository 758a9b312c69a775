#include "listings/record_shape.h"

// Implementation details: a record is the name (12 columns), two blanks, the
// size field (7 columns, or "%" and all the digits), two blanks, the date
// (8), two blanks, the description field and the category code; RBBS reads
// the listing as fixed-length records, so the shape of the usual record is
// what every other line is measured by.

#include "platform/plain_text.h"

namespace taglis {

namespace {

constexpr std::size_t kSizeStart = 14;
constexpr std::size_t kSizeWidth = 7;
constexpr std::size_t kDateAndBlanks = 2 + 8 + 2;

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

}  // namespace taglis
