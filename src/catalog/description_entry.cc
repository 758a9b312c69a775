#include "catalog/description_entry.h"

#include <algorithm>

#include "catalog/archive_description.h"
#include "catalog/diz_text.h"
#include "platform/plain_text.h"

namespace taglis {

std::string DescriptionRuler(std::int16_t maxDescriptionLength) {
  // The digits mark every tenth column; for a maximum of 40 to 46 the "<"
  // stands in the column of the last character allowed.
  std::string ruler = "---------1---------2---------3---------";
  if (maxDescriptionLength == 40) {
    ruler += "<";
  } else if (maxDescriptionLength >= 41 && maxDescriptionLength <= 46) {
    ruler += '4';
    ruler.append(static_cast<std::size_t>(maxDescriptionLength - 41), '-');
    ruler += '<';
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

DescriptionOffer NoDescriptionOffer(const std::string& reason) {
  // The reason may quote the archive (a library's message): its control
  // bytes are shown, never sent.
  const std::string text = "No description: " + WithControlBytesVisible(reason.empty() ? "no FILE_ID.DIZ" : reason);
  DescriptionOffer offer;
  std::size_t at = 0;
  while (at < text.size() && offer.lines.size() < kDizDisplayLines) {
    std::size_t end = std::min(text.size(), at + kDizDisplayColumns);
    if (end < text.size()) {
      // A row ends at its last blank, unless one word fills it.
      std::size_t blank = text.rfind(' ', end);
      if (blank != std::string::npos && blank > at) end = blank;
    }
    offer.lines.push_back(text.substr(at, end - at));
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
  return offer;
}

DescriptionOffer ArchiveOffer(FileSystem& fs, const std::string& systemPath, const Setup& setup) {
  ArchiveDescription found = ReadArchiveDescription(fs, systemPath, setup.maxDescriptionLength);
  if (!found.description) return NoDescriptionOffer(found.reason);
  return DescriptionOffer{found.lines, *found.description};
}

}  // namespace taglis
