#ifndef TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_
#define TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_

#include <cstdint>
#include <string>

#include "catalog/file_facts.h"
#include "driver/console.h"
#include "driver/setup_file.h"

namespace taglis {

std::string DescriptionRuler(std::int16_t maxDescriptionLength);
std::string EnterDescription(Console& console, const FileFacts& facts, const Setup& setup);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_DESCRIPTION_ENTRY_H_
