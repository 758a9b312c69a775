/*
 * Checks a batch run's inputs and starts its directory scan, ending the run with a FatalError when
 * one will not do. The two file checks read through TextFiles and close the file before they judge
 * it, so their own refusals leave nothing open. Their errors carry the path as given and the
 * mapped one, with a reason for the sysop.
 */
#include "batch/batch_start.h"

#include "board/failure_text.h"
#include "catalog/category_chooser.h"
#include "runtime/errors.h"
#include "runtime/text_bytes.h"

namespace taglis {

namespace {

// A word of a shell command line as it stands, or in single quotes.
std::string ShellWord(const std::string& text) {
  // Empty text fails this test too and comes out as '', which a shell still reads as one word.
  if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
                           std::string::npos)
    return text;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes them, adds \' and opens them
  // again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void CheckCategoryCode(TextFiles& files, const std::string& path, const std::string& code) {
  TextFile file = OpenForReading(files, path);
  bool found = false;
  // Reading stops after the first record that lists the code. An empty code matches nothing, so it
  // reads to the end and is refused.
  while (!found && !AtEnd(files, file)) {
    for (const std::string& listed : CodesOfCategoryField(ReadCategoryRecord(files, file)))
      if (!code.empty() && listed == code) found = true;
  }
  const std::string systemPath = SystemPathOf(files, file);
  CloseFile(files, file);
  if (found) return;
  FatalError error{"Bad file name", "CheckCategoryCode", path, systemPath, 0};
  error.reason = code.empty() ? "no category code given (--category=CODE) and no default category in the setup"
                              : "no category code " + code + " in it";
  throw error;
}

void RefuseLoneLineFeeds(TextFiles& files, const std::string& path) {
  TextFile file = OpenForReading(files, path);
  const std::string systemPath = SystemPathOf(files, file);
  TextBytes facts;
  const int scanned = ScanTextFile(*files.fs, systemPath, &facts);
  CloseFile(files, file);
  // A negative result is the system's error number negated, hence the sign change.
  if (scanned < 0) RaiseSystemFatal(*files.fs, -scanned, path, systemPath, "RefuseLoneLineFeeds");
  if (EndsEveryLineInCrLf(facts)) return;
  FatalError error{"Bad file mode", "RefuseLoneLineFeeds", path, systemPath, 0};
  const std::string word = ShellWord(systemPath);
  error.reason = "line " + std::to_string(facts.firstLoneLineFeedLine) +
                 " ends in LF alone, as a Linux editor saves it; RBBS needs CR LF at the end of every line: "
                 "convert the file with unix2dos " + word;
  // sed would give CR CR LF to the lines that already end in CR LF.
  if (facts.crLineFeeds == 0) error.reason += " or sed -i 's/$/\\r/' " + word;
  throw error;
}

int StartScan(DirectoryScan& scan, TextFiles& files, const std::string& directory,
              const std::vector<std::string>& patterns) {
  const int found = FindFirstOfAny(scan, *files.fs, files.env, patterns);
  // Only a directory that cannot be scanned is a failure here. One without a match returns its
  // nonzero result, which ends the caller's loop before the first file.
  if (found != kDosPathNotFound) return found;
  RaiseSystemFatal(*files.fs, scan.missingError, directory, scan.directory, "StartScan");
}

}  // namespace taglis
