#ifndef TAGLIS_LISTINGS_LISTING_RECORD_H_
#define TAGLIS_LISTINGS_LISTING_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_facts.h"
#include "runtime/console.h"
#include "runtime/text_file.h"

namespace taglis {

// The record's columns, counting from 1: the name key in columns 1-12, two
// spaces, the size field of 7 columns from column 15, two spaces, the date
// text from column 24, two spaces, the description from column 34 and the
// category code right after it. Every reader of a listing line takes the
// name key and the description field from these columns. A size of 8 or more
// digits ("%" and all the digits) moves the date and the rest of the line right.
inline constexpr std::size_t kRecordNameWidth = 12;
inline constexpr std::size_t kRecordSizeColumn = 15;
inline constexpr std::size_t kRecordSizeWidth = 7;
inline constexpr std::size_t kRecordDateColumn = 24;
inline constexpr std::size_t kRecordDescriptionColumn = 34;
// What the writer puts between two fields.
inline constexpr char kRecordFieldGap[] = "  ";

// The record line without its CR LF.
std::string BuildListingRecord(const FileFacts& facts, const std::string& description,
                               const std::string& categoryCode, std::int16_t maxDescriptionLength);
// The size field: 7 columns right-aligned, or "%" and all the digits.
std::string SizeField(double size);

// The record line appended to the master listing and written out at once.
void AppendListingRecord(TextFiles& files, TextFile masterWriter, const std::string& record);

// The saving notice, then the record appended as AppendListingRecord does.
void WriteListingRecord(Console& console, TextFiles& files, TextFile masterWriter, const FileFacts& facts,
                        const std::string& description, const std::string& categoryCode,
                        std::int16_t maxDescriptionLength);

}  // namespace taglis

#endif  // TAGLIS_LISTINGS_LISTING_RECORD_H_
