#include "check/setup_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "board/failure_text.h"
#include "board/setup_file.h"
#include "catalog/directory_scan.h"
#include "platform/cp437.h"
#include "runtime/errors.h"

namespace taglis {

namespace {

constexpr std::size_t kSetupValues = 10;  // the values of a setup file

// How many values a run's field reads find in the file (the first read as
// an integer, as ReadSetupFile reads it).
std::size_t CountSetupValues(TextFiles& files, const std::string& name) {
  std::size_t count = 0;
  TextFile file;
  // The count goes up only after a read succeeds, so a failure leaves the number of values read
  // before it: 0 when the file does not open or its first value cannot be read.
  try {
    file = OpenForReading(files, name);
    ReadIntegerField(files, file);
    ++count;
    while (!AtEnd(files, file)) {
      ReadTextField(files, file);
      ++count;
    }
  } catch (const FatalError&) {
  }
  // Stands after the try block, so that a reading broken off by a failure closes its file too.
  CloseFile(files, file);
  return count;
}

// Where the scan of a directory value would look, by the rule of the
// search: the pattern is cut at its last separator or drive colon.
std::string ScanPlace(const std::string& directory, const std::string& extension) {
  std::string pattern = ScanPattern(directory, extension);
  // The separator or colon stays with the place: C:\DOWN*.ZIP is cut after index 2 and gives
  // DOWN*.ZIP in C:\.
  std::size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string::npos) return Quoted(pattern) + " in the current directory";
  return Quoted(pattern.substr(cut + 1)) + " in " + Quoted(pattern.substr(0, cut + 1));
}

}  // namespace

std::optional<Setup> CheckSetupFile(Checker& c, const std::string& name) {
  if (!CanOpenForReading(c.files, name)) {
    std::string systemPath = MapDosPath(name, c.fs, c.env);
    struct stat facts {};
    int r = systemPath.empty() ? -ENOENT : c.fs.Stat(systemPath, &facts);
    // ENOTDIR counts as missing too: a part of the path that should be a directory is something
    // else.
    if (r == -ENOENT || r == -ENOTDIR)
      c.Error(name, 0, "does not exist (" + c.LookedFor(name, systemPath) +
                           "): a run would ask the ten setup questions and create it; nothing else can be checked");
    else
      c.Error(name, 0, "cannot be read (" + (r < 0 ? MessageForError(c.fs, r, systemPath) : "not a regular file") +
                           ", " + c.LookedFor(name, systemPath) +
                           "): a run would take it for missing and ask the ten setup questions; nothing else "
                           "can be checked");
    return std::nullopt;
  }
  std::optional<OpenedBoardFile> opened =
      OpenAsRunDoes(c, name, FileKind::Setup, [](const std::string& m) { return StopsBeforeFirstQuestion(m); },
                    kSetupValues);
  if (!opened) return std::nullopt;
  // Only the line shapes gathered at opening are used from here on; ReadSetupFile opens the file
  // again by its name.
  CloseFile(c.files, opened->file);

  Setup setup;
  try {
    setup = ReadSetupFile(c.files, name);
  } catch (const FatalError& e) {
    // ReadSetupFile keeps its open file to itself, so everything is closed here, before
    // CountSetupValues opens the same name again.
    CloseAllFiles(c.files);
    if (e.message == "Overflow")
      c.Error(name, 1, "the maximum description length does not fit a 16-bit number (-32768 to 32767): a run "
                       "would stop with \"Overflow\"");
    else if (e.message == kPastEnd)
      c.Error(name, 0, "holds only " + std::to_string(CountSetupValues(c.files, name)) +
                           " of its ten values: a run would stop with \"Input past end of file\"");
    else
      c.Error(name, 0, "cannot be read (" + e.message + "): " + StopsBeforeFirstQuestion(e.message));
    return std::nullopt;
  }

  std::size_t values = CountSetupValues(c.files, name);
  if (values > kSetupValues) {
    const std::vector<LineShape>& lines = opened->shapes;
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), kSetupValues); ++i) {
      std::optional<std::size_t> fields = lines[i].Fields();
      if (fields && *fields > 1) {
        c.Error(name, static_cast<long>(i + 1),
                "a comma outside double quotes splits this value in two: a run takes every later value from "
                "the line above the one meant (write the value in double quotes)");
        // The first split line is enough, and the setup is still returned, since a run would go on
        // with these shifted values.
        return setup;
      }
    }
    c.Note(name, 11, "holds more than ten values; a run reads the first ten and ignores the rest");
  }
  return setup;
}

void CheckSetupValues(Checker& c, const std::string& name, const Setup& setup) {
  int length = setup.maxDescriptionLength;
  // So -1 is an error, 0 to 39 and 47 upwards are a note, and 40 to 46 pass without a finding.
  if (length < 0)
    c.Error(name, 1, "the maximum description length is " + std::to_string(length) +
                         ": a run writes every record with an empty description field, and taking a description "
                         "over from the uploaded-files listing stops it with \"Illegal function call\"");
  else if (length < 40 || length > 46)
    c.Note(name, 1, "the maximum description length is " + std::to_string(length) +
                        ", outside 40 to 46: the description screen shows its ruler without the end mark");

  // `line` is the value's place in the setup file, and `value` refers into `setup` without copying
  // it.
  const struct {
    long line;
    const char* what;
    const std::string& value;
  } directories[] = {{6, "download directory", setup.downloadDirectory},
                     {7, "upload directory", setup.uploadDirectory}};
  for (const auto& d : directories) {
    if (d.value.empty())
      c.Error(name, d.line, std::string("the ") + d.what + " is empty: the scan would look for " +
                                ScanPlace(d.value, setup.defaultExtension));
    else if (!EndsWithSeparator(d.value))
      c.Error(name, d.line, std::string("the ") + d.what + " " + Quoted(d.value) +
                                " does not end with \\ or /: the scan would look for " +
                                ScanPlace(d.value, setup.defaultExtension));
  }
  // A dot anywhere counts: .ZIP would make the pattern *..ZIP.
  if (setup.defaultExtension.find('.') != std::string::npos)
    c.Error(name, 10, "the extension " + Quoted(setup.defaultExtension) +
                          " holds a dot: the scan pattern *." + Cp437ToVisibleUtf8(setup.defaultExtension) +
                          " finds no file");
}

}  // namespace taglis
