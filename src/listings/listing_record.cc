#include "listings/listing_record.h"

#include <algorithm>
#include <charconv>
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

// The columns follow from the fields' widths and the gaps between them.
constexpr std::size_t kGap = sizeof kRecordFieldGap - 1;
static_assert(kRecordSizeColumn == 1 + kRecordNameWidth + kGap);
static_assert(kRecordDateColumn == kRecordSizeColumn + kRecordSizeWidth + kGap);
static_assert(kRecordDescriptionColumn == kRecordDateColumn + 8 + kGap);  // MM-DD-YY

std::string SizeField(double size) {
  // Sizes are whole byte counts; "%.0f" gives every digit of any of them.
  // The common ones (whole and below 2^53) are written as integers, which
  // gives the same digits without the cost of formatting a double.
  char digits[400];
  const double magnitude = std::fabs(size);
  if (magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude)) {
    std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(magnitude));
    *end.ptr = '\0';
  } else {
    std::snprintf(digits, sizeof digits, "%.0f", magnitude);
  }
  std::string text = digits;
  if (text.size() > kRecordSizeWidth) return "%" + text;
  return std::string(kRecordSizeWidth - text.size(), ' ') + text;
}

std::string BuildListingRecord(const FileFacts& facts, const std::string& description,
                               const std::string& categoryCode, std::int16_t maxDescriptionLength) {
  // The name always fills columns 1 to 12, so the key reads back from them.
  const std::size_t width = maxDescriptionLength > 0 ? static_cast<std::size_t>(maxDescriptionLength) : 0;
  std::string record;
  record.reserve(kRecordDescriptionColumn - 1 + width + categoryCode.size() + 16);
  record.append(facts.name, 0, kRecordNameWidth);
  record.resize(kRecordNameWidth, ' ');
  record += kRecordFieldGap;
  record += SizeField(facts.size);
  record += kRecordFieldGap;
  record += facts.dateText;
  record += kRecordFieldGap;
  record.append(description, 0, width);
  record.resize(record.size() + width - std::min(width, description.size()), ' ');
  record += categoryCode;
  return record;
}

void WriteListingRecord(Console& console, TextFiles& files, TextFile masterWriter, const FileFacts& facts,
                        const std::string& description, const std::string& categoryCode,
                        std::int16_t maxDescriptionLength) {
  ShowHeader(console);
  Locate(console, 12, 20);
  PrintText(console, {"Saving file information."}, true);
  // The notice shows for as long as the write takes.
  Refresh(console);
  AppendListingRecord(files, masterWriter, BuildListingRecord(facts, description, categoryCode, maxDescriptionLength));
}

void AppendListingRecord(TextFiles& files, TextFile masterWriter, const std::string& record) {
  WriteLine(files, masterWriter, {record});
  // Each record reaches the file before the next screen or the next file: a
  // crash or a kill loses at most the record being written.
  FlushFile(files, masterWriter);
}

}  // namespace taglis
