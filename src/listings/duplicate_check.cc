#include "listings/duplicate_check.h"

#include <algorithm>
#include <cstring>

#include "runtime/errors.h"
#include "listings/listing_record.h"
#include "platform/plain_text.h"

namespace taglis {

// Implementation details: the key comparison is exact, byte for byte, over
// columns 1 to 12; letter case matters there and only in the dialog's text
// is the name upper-cased. The first equal line wins, and a match in the
// uploaded-files listing means the master listing is not searched at all.
//
// A negative maximum description length leaves no description to take over,
// so the answer "P" then ends the run with "Illegal function call".

namespace {


// The first slot whose key equals `key`, or 0.
int FindKey(const std::string& key, const ListingLine* lines, int count) {
  for (int slot = 1; slot <= count; ++slot)
    if (std::memcmp(lines[slot - 1].text, key.data(), kRecordNameWidth) == 0) return slot;
  return 0;
}

DuplicateOutcome UploadedDialog(Console& console, const std::string& key, const ListingLine& line,
                                std::int16_t maxDescriptionLength) {
  for (;;) {
    ShowHeader(console);
    Locate(console, 12, 20);
    PrintText(console, {"Found ", UpperCase(key), " listed in the uploaded files listing."}, true);
    Locate(console, 14, 20);
    std::string answer = UpperCase(PromptText(console, "Use present description or add your own (P,A)", true));
    if (answer == "P")
      return {DuplicateOutcome::Kind::UseListedDescription, ListedDescription(line, maxDescriptionLength)};
    if (answer == "A") return {DuplicateOutcome::Kind::GoToDescription, ""};
  }
}

DuplicateOutcome MasterDialog(Console& console, const std::string& key) {
  for (;;) {
    ShowHeader(console);
    Locate(console, 12, 20);
    PrintText(console, {UpperCase(key), " already present in download files listing!"}, true);
    Locate(console, 14, 20);
    std::string answer = UpperCase(PromptText(console, "Do you still wish to add a new listing (Y,N)", true));
    if (answer == "Y") return {DuplicateOutcome::Kind::GoToDescription, ""};
    if (answer == "N") return {DuplicateOutcome::Kind::SkipFile, ""};
  }
}

// The dialog for a name the uploaded-files listing names (`uploaded`), or
// else the master listing does.
DuplicateOutcome AskAboutListedName(Console& console, const std::string& key, const ListingLine* uploaded,
                                    bool inMaster, std::int16_t maxDescriptionLength) {
  if (uploaded != nullptr) return UploadedDialog(console, key, *uploaded, maxDescriptionLength);
  if (inMaster) return MasterDialog(console, key);
  return {DuplicateOutcome::Kind::GoToDescription, ""};
}

}  // namespace

std::string NameKey(const std::string& name) {
  std::string key = name.substr(0, kRecordNameWidth);
  key.resize(kRecordNameWidth, ' ');
  return key;
}

std::string ListedDescription(const ListingLine& line, std::int16_t maxDescriptionLength) {
  if (maxDescriptionLength < 0) RaiseFatal("Illegal function call", "CheckDuplicates.ListedDescription");
  int room = kListingLineWidth - static_cast<int>(kRecordDescriptionColumn) + 1;
  int length = std::min<int>(maxDescriptionLength, room);
  return std::string(line.text + kRecordDescriptionColumn - 1, static_cast<std::size_t>(length));
}

DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingStore& store,
                                 std::int16_t maxDescriptionLength) {
  std::string key = NameKey(name);
  if (int slot = FindKey(key, store.uploadedLines.get(), store.uploadedCount); slot != 0)
    return AskAboutListedName(console, key, &store.Uploaded(slot), false, maxDescriptionLength);
  return AskAboutListedName(console, key, nullptr, FindKey(key, store.masterLines.get(), store.masterCount) != 0,
                            maxDescriptionLength);
}

DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingIndex& index,
                                 std::int16_t maxDescriptionLength) {
  const ListingLine* uploaded = FindUploaded(index, name);
  return AskAboutListedName(console, NameKey(name), uploaded, uploaded == nullptr && InMaster(index, name),
                            maxDescriptionLength);
}

}  // namespace taglis
