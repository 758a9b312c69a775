#ifndef TAGLIS_LISTINGS_LISTING_RECORD_H_
#define TAGLIS_LISTINGS_LISTING_RECORD_H_

#include <cstdint>
#include <string>

#include "platform/file_facts.h"
#include "runtime/console.h"
#include "runtime/text_file.h"

namespace taglis {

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
