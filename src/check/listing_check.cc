#include "check/listing_check.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "catalog/directory_scan.h"
#include "listings/listing_record.h"
#include "listings/listing_store.h"
#include "listings/record_shape.h"
#include "platform/plain_text.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

constexpr std::size_t kDescriptionAt = kRecordDescriptionColumn - 1;  // an offset into a line

// The width of the description field a record line was written with: the
// category code follows the description directly, so it starts after the
// line's last blank. Nothing when the line shows no such shape.
std::optional<std::size_t> DescriptionWidth(const std::string& line) {
  if (line.size() <= kRecordDescriptionColumn || HasPercentSize(line)) return std::nullopt;
  std::size_t lastBlank = line.find_last_of(' ');
  if (lastBlank == std::string::npos || lastBlank < kDescriptionAt || lastBlank + 1 == line.size())
    return std::nullopt;
  return lastBlank + 1 - kDescriptionAt;
}

// The listing's usual record: its most common line length, and its most
// common description width.
struct UsualRecord {
  std::size_t length = 0;
  std::optional<std::size_t> width;
};

// The lengths and widths of a listing's lines, counted as they are read.
struct RecordTally {
  Tally lengths, widths;
};

void CountRecord(RecordTally& tally, const std::string& line) {
  tally.lengths.Add(line.size());
  if (std::optional<std::size_t> width = DescriptionWidth(line)) tally.widths.Add(*width);
}

UsualRecord FindUsualRecord(const RecordTally& tally) {
  UsualRecord usual;
  usual.length = tally.lengths.MostCommon();
  if (!tally.widths.Empty()) usual.width = tally.widths.MostCommon();
  return usual;
}

// Why one line has another length than the listing's records, when its
// shape tells.
std::string LengthCause(const std::string& line, const UsualRecord& usual) {
  if (HasPercentSize(line)) return " (its size of 10,000,000 bytes or more is written \"%\" and all its digits, "
                                   "which moves the rest of the line right)";
  std::optional<std::size_t> width = DescriptionWidth(line);
  if (!width || !usual.width || usual.length < kDescriptionAt + *usual.width) return {};
  if (*width != *usual.width)
    return " (its description field is " + std::to_string(*width) + " characters wide, the others' " +
           std::to_string(*usual.width) + ")";
  std::string code = line.substr(kDescriptionAt + *width);
  std::size_t usualCode = usual.length - kDescriptionAt - *usual.width;
  return " (its category code " + Quoted(code) + " is " + Plural(code.size(), "character", "characters") +
         ", the others' " + std::to_string(usualCode) + ")";
}

// Why a line of the uploaded-files listing would give a description taken
// over from it ("P") that is not its own; empty when it would not.
std::string MisplacedFieldsText(const std::string& line, std::size_t descriptionWidth) {
  std::optional<MisplacedFields> misplaced = FindMisplacedFields(line, descriptionWidth);
  if (!misplaced) return {};
  const std::size_t at = misplaced->column - 1;
  if (!misplaced->descriptionRunsOn)
    return "its fields do not stand in their columns (column " + std::to_string(misplaced->column) + " holds " +
           Quoted(line.substr(at, 1)) + ", where a blank parts two fields): a description taken over from it "
           "(\"P\") is read from column " + std::to_string(kRecordDescriptionColumn) + " all the same";
  constexpr std::size_t kTailShown = 18;
  const std::string field = line.substr(kDescriptionAt, at - kDescriptionAt);
  const std::string tail = field.size() > kTailShown ? field.substr(field.size() - kTailShown) : field;
  return "its description runs on past column " + std::to_string(at) + ", the end of its field (\"..." +
         Quoted(tail).substr(1) + ", then " + Quoted(WithoutTrailingBlanks(line.substr(at))) +
         "): a description taken over from it (\"P\") is cut there, in the middle of a word, and the record's "
         "category code follows the cut at once";
}

// Counts the category code of a master record whose description field is
// `width` wide. A longer "code", or one holding a control byte, is the rest
// of a misshapen line, which its length finding names already.
void CountCode(std::vector<CodeUse>& codes, std::unordered_map<std::string, std::size_t>& codeAt, long number,
               const std::string& line, std::size_t width) {
  std::optional<std::string> code = CategoryCodeOfRecord(line, width);
  if (!code || code->empty() || code->size() > 3) return;
  if (std::any_of(code->begin(), code->end(), [](char b) { return static_cast<unsigned char>(b) < 0x20; })) return;
  auto [at, inserted] = codeAt.emplace(*code, codes.size());
  if (inserted) codes.push_back({*code, number, 0});
  ++codes[at->second].records;
}

// The second reading of a listing, once its usual record is known: the
// lines that differ from it, and (in the master listing) names listed again.
// The master listing's category codes.
std::vector<CodeUse> CheckRecordShapes(Checker& c, const std::string& path, FileKind kind, const UsualRecord& usual,
                                       int maxDescriptionLength) {
  std::vector<CodeUse> codes;
  std::unordered_map<std::string, std::size_t> codeAt;
  const std::size_t codeWidth = usual.width ? *usual.width : static_cast<std::size_t>(std::max(maxDescriptionLength, 0));
  CappedFindings lengths(c, FindingLevel::Error, path);
  // A master record of another length that its shape explains (a "%" size,
  // another code or description width) is one a batch run writes with a
  // warning: a note here, so that the check does not fail for ever after.
  CappedFindings recordLengths(c, FindingLevel::Note, path);
  CappedFindings names(c, FindingLevel::Error, path);
  CappedFindings twice(c, FindingLevel::Note, path, CappedFindings::Timing::Held);
  CappedFindings columns(c, FindingLevel::Note, path, CappedFindings::Timing::Held);
  std::unordered_map<std::string, long> firstLine;  // the master listing's keys
  const std::string misaligns = ": RBBS reads the listing as fixed-length records of " +
                                std::to_string(usual.length) + " characters, so every line after it is misaligned";
  long number = 0;
  try {
    TextFile file = OpenForReading(c.files, path);
    while (!AtEnd(c.files, file)) {
      const std::string line = ReadLine(c.files, file);
      ++number;
      if (IsBlankLine(line)) {
        lengths.Add(number, "is empty" + misaligns);
        continue;
      }
      if (line.size() != usual.length) {
        const std::string cause = LengthCause(line, usual);
        CappedFindings& group = kind == FileKind::MasterListing && !cause.empty() ? recordLengths : lengths;
        group.Add(number, "is " + std::to_string(line.size()) + " characters long" + cause + misaligns);
      }
      if (kind == FileKind::UploadedListing && maxDescriptionLength > 0)
        if (std::string why = MisplacedFieldsText(line, static_cast<std::size_t>(maxDescriptionLength)); !why.empty())
          columns.Add(number, why);
      std::string name = WithoutTrailingBlanks(line.substr(0, kRecordNameWidth));
      if (!IsValidDosName(name))
        names.Add(number, "its name " + Quoted(name) +
                              " (columns 1-12) is not an 8.3 name: RBBS takes it for the file's name, and no file a "
                              "run scans can match it");
      if (kind != FileKind::MasterListing) continue;
      std::string key = MakeListingLine(line).Text().substr(0, kRecordNameWidth);
      auto [at, inserted] = firstLine.emplace(key, number);
      if (!inserted)
        twice.Add(number, Quoted(WithoutTrailingBlanks(key)) + " is listed again (first on line " +
                              std::to_string(at->second) + "): a run's duplicate check shows only the first");
      CountCode(codes, codeAt, number, line, codeWidth);
    }
    CloseFile(c.files, file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    c.Error(path, number + 1, CannotBeRead(e.message));
    return {};
  }
  lengths.Finish("lines of another length");
  recordLengths.Finish("records of another length");
  names.Finish("names that are not 8.3 names");

  if (usual.width && maxDescriptionLength >= 0 && *usual.width != static_cast<std::size_t>(maxDescriptionLength)) {
    std::string what = "its records hold descriptions " + std::to_string(*usual.width) +
                       " characters wide (the category code starts in column " +
                       std::to_string(kRecordDescriptionColumn + *usual.width) + "), but the setup's maximum length is " +
                       std::to_string(maxDescriptionLength) + ": ";
    if (kind == FileKind::MasterListing)
      what += "every record a run adds has a description field of another width than the listing's own, "
              "misaligning the listing";
    else
      what += "a description taken over from it (\"P\") would be cut at another column than its own";
    c.Error(path, 0, what);
  }
  twice.Finish("names listed again");
  columns.Finish("lines whose fields do not stand in their columns");
  return codes;
}

}  // namespace

std::optional<MasterFacts> CheckListing(Checker& c, const std::string& path, FileKind kind,
                                        int maxDescriptionLength) {
  std::optional<OpenedBoardFile> opened =
      OpenAsRunDoes(c, path, kind, [](const std::string& m) { return StopsBeforeFirstQuestion(m); });
  if (!opened) return std::nullopt;
  RecordTally tally;
  MasterFacts facts;
  std::unordered_set<std::string> seen;
  long lines = 0;
  try {
    while (!AtEnd(c.files, opened->file)) {
      const std::string line = ReadLine(c.files, opened->file);
      ++lines;
      CountRecord(tally, line);
      if (kind != FileKind::MasterListing) continue;
      std::string name = UpperCase(WithoutTrailingBlanks(MakeListingLine(line).Text().substr(0, kRecordNameWidth)));
      if (IsValidDosName(name) && seen.insert(name).second) facts.names.push_back({lines, std::move(name)});
    }
    CloseFile(c.files, opened->file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    c.Error(path, lines + 1, CannotBeRead(e.message));
    return std::nullopt;
  }
  if (lines > kMaxListingLines)
    c.Error(path, kMaxListingLines + 1,
            "the listing holds " + std::to_string(lines) + " lines, and a run takes " +
                std::to_string(kMaxListingLines) +
                " at most: the interactive run would stop with \"Subscript out of range\" here");
  // A file of lone LFs is one long line to a run; its lines say nothing more.
  if (!opened->facts.OneLongLine())
    facts.codes = CheckRecordShapes(c, path, kind, FindUsualRecord(tally), maxDescriptionLength);
  return facts;
}

}  // namespace taglis
