#include "catalog/description_entry.h"

#include "catalog/archive_description.h"
#include "catalog/diz_text.h"

namespace taglis {

std::string DescriptionRuler(std::int16_t maxDescriptionLength) {
  // The digits mark every tenth column; for a maximum of 40 to 46 the "<"
  // stands in the column of the last character allowed.
  std::string ruler = "---------1---------2---------3---------";
  if (maxDescriptionLength == 40) {
    ruler += "<";
  } else if (maxDescriptionLength >= 41 && maxDescriptionLength <= 46) {
    ruler += "4" + std::string(static_cast<std::size_t>(maxDescriptionLength - 41), '-') + "<";
  }
  return ruler;
}

std::string EnterDescription(Console& console, const FileFacts& facts, const Setup& setup,
                             const DescriptionOffer& offer) {
  ShowHeader(console);
  std::string ruler = DescriptionRuler(setup.maxDescriptionLength);
  Locate(console, 2, 5);
  PrintText(console, {facts.name}, true);
  Locate(console, 3, 4);
  PrintText(console, {facts.size, " bytes"}, true);
  Locate(console, 4, 5);
  PrintText(console, {facts.dateText, " is file creation date"}, true);
  for (std::size_t i = 0; i < offer.lines.size() && i < kDizDisplayLines; ++i) {
    Locate(console, 6 + static_cast<int>(i), 6);
    WriteRaw(console, offer.lines[i].substr(0, kDizDisplayColumns));
  }
  Locate(console, 12, 6);
  PrintText(console, {ruler}, true);
  // The answer begins in column 6, under the ruler's first column.
  Locate(console, 13, 5);
  std::string answer = PromptLine(console, ":", offer.typed);
  return answer.empty() ? setup.batchDescription : answer;
}

DescriptionOffer ArchiveOffer(FileSystem& fs, const std::string& systemPath, const Setup& setup) {
  ArchiveDescription found = ReadArchiveDescription(fs, systemPath, setup.maxDescriptionLength);
  if (!found.description) return {};
  return DescriptionOffer{found.lines, *found.description};
}

}  // namespace taglis
