#include "batch/json_lines.h"

// Implementation details: the objects are built and written by nlohmann's
// JSON library, so quoting, escapes and UTF-8 are its business and not
// ours. Each object goes on one line (dump() with no indent), which makes
// the output JSON Lines: a script reads it line by line, or with jq.

#include <nlohmann/json.hpp>

#include "platform/cp437.h"

namespace taglis {

namespace {

// CP437 bytes as UTF-8: the glyphs of bytes from 0x20 on, control bytes as
// their own code points (the glyph mapping would turn them into pictures).
std::string AsUnicode(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    text += byte < 0x20 || byte == 0x7F ? std::string(1, c) : Cp437ToUtf8(std::string(1, c));
  }
  return text;
}

void PutIfGiven(nlohmann::ordered_json& object, const char* key, const std::string& value) {
  if (!value.empty()) object[key] = AsUnicode(value);
}

}  // namespace

std::string FileOutcomeJsonLine(const FileOutcome& outcome) {
  nlohmann::ordered_json object;
  object["file"] = AsUnicode(outcome.file);
  PutIfGiven(object, "disk_name", outcome.diskName);
  object["action"] = outcome.action;
  PutIfGiven(object, "reason", outcome.reason);
  PutIfGiven(object, "description", outcome.description);
  PutIfGiven(object, "category", outcome.category);
  PutIfGiven(object, "record", outcome.record);
  // Paths as a script finds the files: Linux paths, absolute.
  PutIfGiven(object, "moved_to", outcome.movedToPath);
  PutIfGiven(object, "same_as", outcome.sameAsPath);
  PutIfGiven(object, "warning", outcome.warning);
  PutIfGiven(object, "not_tested", outcome.notTested);
  std::string notCompared;
  for (const std::string& pair : outcome.notComparedWith) notCompared += (notCompared.empty() ? "" : "; ") + pair;
  if (!outcome.readBoundReached.empty())
    notCompared += (notCompared.empty() ? "" : "; ") + outcome.readBoundReached;
  PutIfGiven(object, "not_compared", notCompared);
  PutIfGiven(object, "description_source", outcome.descriptionSource);
  PutIfGiven(object, "listing_warning", outcome.listingWarning);
  PutIfGiven(object, "not_moved", outcome.notMoved);
  PutIfGiven(object, "rejected_to", outcome.rejectedTo);
  PutIfGiven(object, "not_rejected", outcome.notRejected);
  if (outcome.needsSysop) object["needs_sysop"] = true;
  return object.dump() + "\n";
}

std::string SummaryJsonLine(const RunCounts& counts, bool dryRun) {
  nlohmann::ordered_json object;
  object["summary"] = true;
  object["added"] = counts.added;
  object["skipped"] = counts.skipped;
  object["failed"] = counts.failed;
  if (counts.warnings > 0) object["warnings"] = counts.warnings;
  if (counts.needSysop > 0) object["need_sysop"] = counts.needSysop;
  object["dry_run"] = dryRun;
  return object.dump() + "\n";
}

}  // namespace taglis
