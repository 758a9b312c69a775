#include "listings/listing_record.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace taglis {

// Implementation details: the record is the template "&  #######  &  &&"
// filled with the name, the size, the date text, the description and the
// category code. A size too wide for its seven positions is not an error:
// it is written as "%" and all its digits, and the rest of the line moves
// right. Sizes of 4 GiB and more take the same form with more digits.
//
// A negative maximum description length cannot be met by any description;
// the description field is then left empty (as for a length of 0), so the
// category code follows the date's two spaces directly.

namespace {

constexpr std::size_t kNameWidth = 12;
constexpr std::size_t kSizeWidth = 7;

std::string FitDescription(const std::string& description, std::int16_t maxDescriptionLength) {
  std::size_t width = maxDescriptionLength > 0 ? static_cast<std::size_t>(maxDescriptionLength) : 0;
  std::string fitted = description.substr(0, width);
  fitted.resize(width, ' ');
  return fitted;
}

}  // namespace

std::string SizeField(double size) {
  // Sizes are whole byte counts; "%.0f" gives every digit of any of them.
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(size));
  std::string text = digits;
  if (text.size() > kSizeWidth) return "%" + text;
  return std::string(kSizeWidth - text.size(), ' ') + text;
}

std::string BuildListingRecord(const FileFacts& facts, const std::string& description,
                               const std::string& categoryCode, std::int16_t maxDescriptionLength) {
  // The name always fills columns 1 to 12, so the key reads back from them.
  std::string name = facts.name.substr(0, kNameWidth);
  name.resize(kNameWidth, ' ');
  return name + "  " + SizeField(facts.size) + "  " + facts.dateText + "  " +
         FitDescription(description, maxDescriptionLength) + categoryCode;
}

void WriteListingRecord(Console& console, TextFiles& files, TextFile masterWriter, const FileFacts& facts,
                        const std::string& description, const std::string& categoryCode,
                        std::int16_t maxDescriptionLength) {
  ShowHeader(console);
  Locate(console, 12, 20);
  PrintText(console, {"Saving file information."}, true);
  // The notice shows for as long as the write takes.
  Refresh(console);
  WriteLine(files, masterWriter, {BuildListingRecord(facts, description, categoryCode, maxDescriptionLength)});
  // Each record reaches the file before the next screen: a crash or a kill
  // loses at most the record being written.
  FlushFile(files, masterWriter);
}

}  // namespace taglis
