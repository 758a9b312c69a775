#include "listings/duplicate_check.h"

#include <algorithm>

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

std::string ListedDescription(const ListingLine& line, std::int16_t maxDescriptionLength) {
  if (maxDescriptionLength < 0) RaiseFatal("Illegal function call", "CheckDuplicates.ListedDescription");
  int room = kListingLineWidth - static_cast<int>(kRecordDescriptionColumn) + 1;
  int length = std::min<int>(maxDescriptionLength, room);
  return std::string(line.text + kRecordDescriptionColumn - 1, static_cast<std::size_t>(length));
}

DuplicateOutcome CheckDuplicates(Console& console, const std::string& name, const ListingLookup& listings,
                                 std::int16_t maxDescriptionLength) {
  const ListingLine* uploaded = listings.FindUploaded(name);
  return AskAboutListedName(console, NameKey(name), uploaded, uploaded == nullptr && listings.InMaster(name),
                            maxDescriptionLength);
}

}  // namespace taglis
