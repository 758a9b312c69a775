#include "listings/record_shape.h"

// Implementation details: a record is the name (12 columns), two blanks, the
// size field (7 columns, or "%" and all the digits), two blanks, the date
// (8), two blanks, the description field and the category code; RBBS reads
// the listing as fixed-length records, so the shape of the usual record is
// what every other line is measured by.

#include "platform/plain_text.h"

namespace taglis {

namespace {

constexpr std::size_t kRecordNameWidthEnd = 12;  // the name's 12 columns, then two blanks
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

std::string UploadedLineShapeFault(const std::string& line, std::size_t descriptionWidth) {
  const std::string text = WithoutTrailingBlanks(line);
  std::size_t sizeEnd = kSizeStart + kSizeWidth;
  if (HasPercentSize(text)) {
    sizeEnd = text.find(' ', kSizeStart);
    if (sizeEnd == std::string::npos) sizeEnd = text.size();
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string size = text.size() >= sizeEnd ? text.substr(kSizeStart, sizeEnd - kSizeStart) : std::string();
  const std::size_t firstDigit = size.find_first_not_of(' ');
  bool sizeStands = !size.empty() && firstDigit != std::string::npos;
  for (std::size_t i = firstDigit; sizeStands && i < size.size(); ++i)
    sizeStands = isDigit(size[i]) || (i == 0 && size[i] == '%');
  const bool nameEnds =
      text.size() >= kColumnsBeforeDescription - 2 && text.compare(kRecordNameWidthEnd, 2, "  ") == 0;
  if (!nameEnds || !sizeStands)
    return "its size does not stand in columns 15 to 21";
  const std::size_t dateStart = sizeEnd + 2;
  const std::string shape = "dd-dd-dd";
  bool dateStands = text.size() >= dateStart + shape.size() && text.compare(sizeEnd, 2, "  ") == 0;
  for (std::size_t i = 0; dateStands && i < shape.size(); ++i)
    dateStands = shape[i] == 'd' ? isDigit(text[dateStart + i]) : text[dateStart + i] == '-';
  if (!dateStands)
    return "its date does not stand in columns " + std::to_string(dateStart + 1) + " to " +
           std::to_string(dateStart + shape.size());
  const std::size_t descriptionStart = dateStart + shape.size() + 2;
  if (text.size() > descriptionStart + descriptionWidth)
    return "its description runs past column " + std::to_string(descriptionStart + descriptionWidth) +
           " into the record's category code";
  return {};
}

}  // namespace taglis
