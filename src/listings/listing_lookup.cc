/*
 * Cuts or blank-fills a name to the key both kinds of look-up compare.
 */
#include "listings/listing_lookup.h"

#include "listings/listing_record.h"

namespace taglis {

std::string NameKey(const std::string& name) {
  std::string key = name.substr(0, kRecordNameWidth);
  key.resize(kRecordNameWidth, ' ');
  return key;
}

}  // namespace taglis
