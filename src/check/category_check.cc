#include "check/category_check.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "catalog/category_chooser.h"
#include "platform/plain_text.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

// The lines of the category file that do not hold one record each.
// `*recordsOnePerLine` tells whether record N stands on line N.
// `*saidStops` tells whether a finding already says that a run stops.
void CheckCategoryLines(Checker& c, const std::string& path, const OpenedBoardFile& opened, bool runStopsAtEnd,
                        bool* recordsOnePerLine, bool* saidStops) {
  *recordsOnePerLine = false;
  *saidStops = false;
  if (opened.facts.OneLongLine()) return;
  const std::vector<LineShape>& lines = opened.shapes;
  std::size_t lastFilled = lines.size();
  while (lastFilled > 0 && lines[lastFilled - 1].blank) --lastFilled;
  CappedFindings shapes(c, FindingLevel::Error, path);
  bool clean = true;
  for (std::size_t i = 0; i < lastFilled; ++i) {
    long number = static_cast<long>(i + 1);
    if (lines[i].blank) {
      shapes.Add(number, "is empty: a run reads it as a field of its own, so every later record is shifted "
                         "by one field and the codes shown are the wrong fields");
      clean = false;
      continue;
    }
    std::optional<std::size_t> fields = lines[i].Fields();
    if (!fields) return;  // a quoted field goes on over lines; the run's reading below tells the rest
    if (*fields == 3) continue;
    clean = false;
    std::string what = "has " + Plural(*fields, "field", "fields") + ", and a record has three (number, code, "
                       "description): ";
    if (i + 1 == lastFilled && *fields < 3 && runStopsAtEnd && lastFilled == lines.size()) {
      what += "a run would stop with \"Input past end of file\" at the first category screen";
      *saidStops = true;
    } else {
      what += "every later record is shifted, and the codes shown are the wrong fields";
    }
    shapes.Add(number, what);
  }
  shapes.Finish("lines of another number of fields");
  // Empty lines at the end: each is one more (empty) field to a run.
  if (lastFilled < lines.size()) {
    if (runStopsAtEnd) {
      c.Error(path, static_cast<long>(lastFilled + 1),
              "an empty line at its end: a run reads it as one more record and stops with \"Input past end of "
              "file\" at the first category screen");
      *saidStops = true;
    } else if (clean) {
      c.Error(path, static_cast<long>(lastFilled + 1),
              "empty lines at its end: a run reads them as a record of empty fields and shows an empty code");
    }
    clean = false;
  }
  *recordsOnePerLine = clean;
}

}  // namespace

// The category codes as a run reads them; nothing when the file cannot be
// read.
std::optional<std::vector<std::string>> CheckCategoryFile(Checker& c, const std::string& path) {
  std::optional<OpenedBoardFile> opened = OpenAsRunDoes(
      c, path, FileKind::CategoryFile,
      [](const std::string& m) { return "a run would stop with \"" + m + "\" at the first category screen"; },
      std::numeric_limits<std::size_t>::max());
  if (!opened) return std::nullopt;
  std::vector<std::string> codes;
  bool runStopsAtEnd = false;
  try {
    while (!AtEnd(c.files, opened->file)) {
      ReadTextField(c.files, opened->file);
      std::string code = ReadTextField(c.files, opened->file);
      ReadTextField(c.files, opened->file);
      codes.push_back(code);
    }
    CloseFile(c.files, opened->file);
  } catch (const FatalError& e) {
    CloseAllFiles(c.files);
    if (e.message != kPastEnd) {
      c.Error(path, 0, "cannot be read (" + e.message + "): a run would stop with \"" + e.message +
                           "\" at the first category screen");
      return std::nullopt;
    }
    runStopsAtEnd = true;
  }

  bool onePerLine = false, saidStops = false;
  CheckCategoryLines(c, path, *opened, runStopsAtEnd, &onePerLine, &saidStops);
  if (runStopsAtEnd && !saidStops)
    c.Error(path, 0, "the file ends within a record: a run would stop with \"Input past end of file\" at the "
                     "first category screen");

  if (codes.size() > static_cast<std::size_t>(kMaxCategoryCodes))
    c.Error(path, onePerLine ? kMaxCategoryCodes + 1 : 0,
            "holds " + std::to_string(codes.size()) + " codes, and the screen has room for " +
                std::to_string(kMaxCategoryCodes) +
                ": a run stops at the first category screen with \"Cannot handle so many category codes. "
                "Exiting program.\"");
  auto where = [&](std::size_t index) { return onePerLine ? static_cast<long>(index + 1) : 0L; };
  auto record = [&](std::size_t index) {
    return onePerLine ? std::string() : " (record " + std::to_string(index + 1) + ")";
  };
  CappedFindings longCodes(c, FindingLevel::Error, path);
  CappedFindings twice(c, FindingLevel::Note, path);
  std::unordered_map<std::string, std::size_t> first;
  // A quoted field may stand for several codes ("GA, GB"); each is a code
  // a record can be given, as the batch run's check of its code takes them.
  for (std::size_t i = 0; i < codes.size(); ++i) {
    for (const std::string& code : CodesOfCategoryField(codes[i])) {
      if (code.size() > 3)
        longCodes.Add(where(i), "the code " + Quoted(code) + record(i) + " is " + std::to_string(code.size()) +
                                    " characters, and RBBS's code column is three wide: records given it are "
                                    "longer than the listing's others and misalign it");
      auto [at, inserted] = first.emplace(code, i);
      if (!inserted)
        twice.Add(where(i), "the code " + Quoted(code) + record(i) + " is given again (first in record " +
                                std::to_string(at->second + 1) + ")");
    }
  }
  longCodes.Finish("codes longer than three characters");
  twice.Finish("codes given again");
  return codes;
}

void CheckDefaultCategory(Checker& c, const std::string& name, const Setup& setup,
                          const std::vector<std::string>& codes) {
  const std::string& code = setup.defaultCategory;
  std::vector<std::string> each;
  for (const std::string& field : codes)
    for (const std::string& one : CodesOfCategoryField(field)) each.push_back(one);
  if (std::find(each.begin(), each.end(), code) != each.end()) return;
  if (code.empty()) {
    c.Error(name, 9, "the default category is empty: a record whose code is left empty gets no code at all");
    return;
  }
  std::string what = "the default category " + Quoted(code) + " is no code of " + Quoted(setup.categoryFilePath);
  for (const std::string& other : each)
    if (UpperCase(other) == UpperCase(code)) {
      what += " (" + Quoted(other) + " is; the letter case differs)";
      break;
    }
  c.Error(name, 9, what + ": a run writes it, as it stands, into every record whose code is left empty");
}
// The master listing's records whose category code the category file does
// not hold: RBBS files them under no category it knows. One note per code,
// at its first line, with the count of its records.
void CheckMasterCodes(Checker& c, const std::string& masterPath, const MasterFacts& master,
                      const std::vector<std::string>& categoryFields, const std::string& categoryPath) {
  std::unordered_set<std::string> known;
  for (const std::string& field : categoryFields)
    for (const std::string& code : CodesOfCategoryField(field)) known.insert(code);
  CappedFindings notes(c, FindingLevel::Note, masterPath);
  for (const CodeUse& use : master.codes) {
    if (known.count(use.code)) continue;
    notes.Add(use.firstLine, "the category code " + Quoted(use.code) + " (" +
                                 Plural(use.records, "record", "records") + ") is no code of " +
                                 Quoted(categoryPath) + ": RBBS files them under no category");
  }
  notes.Finish("category codes not in the category file");
}

}  // namespace taglis
