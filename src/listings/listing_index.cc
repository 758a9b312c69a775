#include "listings/listing_index.h"

// Implementation details: a hash index keyed by the same name key (columns
// 1-12) the duplicate check compares, so that a look-up costs the same for a
// listing of 20,000 lines as for one of 20; the first line with a key is kept (emplace
// leaves an entry alone), as the duplicate check takes the first line that
// matches. Lines are read by the same reader as the listing store's, so a
// Ctrl-Z ends a listing here too, and a block a killed run of ours left
// unfinished is passed over here too.

#include <algorithm>

#include "runtime/errors.h"
#include "listings/listing_record.h"
#include "listings/record_shape.h"

namespace taglis {

namespace {

template <typename Store>
void ReadListing(TextFiles& files, const std::string& path, Store store) {
  TextFile file = OpenForReading(files, path);
  while (!AtEnd(files, file)) store(ReadLine(files, file));
  CloseFile(files, file);
}

}  // namespace

ListingIndex LoadListingIndex(TextFiles& files, const Setup& setup, bool keepRecordTails) {
  ListingIndex index;
  // Room for a large board's listings at once, so the tables seldom grow.
  index.uploadedByKey.reserve(4096);
  index.masterKeys.reserve(4096);
  ReadListing(files, setup.uploadedListingPath, [&index](const std::string& text) {
    const ListingLine line = MakeListingLine(text);
    index.uploadedByKey.emplace(std::string(line.text, kRecordNameWidth), line);
  });
  Tally masterLengths;
  const std::size_t shortestRecord =
      kColumnsBeforeDescription + static_cast<std::size_t>(std::max<int>(setup.maxDescriptionLength, 0));
  ReadListing(files, setup.masterListingPath, [&](const std::string& text) {
    auto key = index.masterKeys.emplace(MakeListingLine(text).text, kRecordNameWidth).first;
    if (keepRecordTails) {
      RecordTail& tail = index.masterTails[*key];
      tail.length = text.size() > kRecordNameWidth ? std::min(text.size() - kRecordNameWidth, RecordTail::kWidth) : 0;
      text.copy(tail.text, tail.length, kRecordNameWidth);
    }
    if (text.size() >= shortestRecord) masterLengths.Add(text.size());
  });
  index.usualMasterLength = masterLengths.MostCommon();
  return index;
}

const ListingLine* ListingIndex::FindUploaded(const std::string& name) const {
  auto found = uploadedByKey.find(NameKey(name));
  return found == uploadedByKey.end() ? nullptr : &found->second;
}

bool ListingIndex::InMaster(const std::string& name) const { return masterKeys.count(NameKey(name)) != 0; }

const ListingLine* FindUploaded(const ListingIndex& index, const std::string& name) {
  return index.FindUploaded(name);
}

bool InMaster(const ListingIndex& index, const std::string& name) { return index.InMaster(name); }

std::optional<RecordedFile> FindMaster(const ListingIndex& index, const std::string& name) {
  auto found = index.masterTails.find(NameKey(name));
  if (found == index.masterTails.end()) return std::nullopt;
  std::string record(kRecordNameWidth, ' ');
  record.append(found->second.text, found->second.length);
  return RecordedFileOf(record);
}

RecordedFile RecordedFileOf(const std::string& record) {
  // Each field is the run of non-blanks after the blanks that end the one
  // before it.
  auto field = [&record](std::size_t& at) {
    at = std::min(record.find_first_not_of(' ', at), record.size());
    const std::size_t end = std::min(record.find(' ', at), record.size());
    std::string text = record.substr(at, end - at);
    at = end;
    return text;
  };
  std::size_t at = std::min(kRecordNameWidth, record.size());
  RecordedFile recorded;
  recorded.size = field(at);
  recorded.date = field(at);
  return recorded;
}

}  // namespace taglis
