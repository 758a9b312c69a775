#include "board/setup_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "runtime/errors.h"
#include "platform/plain_text.h"
#include "runtime/text_file.h"
#include "platform/dos_path.h"
#include "platform/file_system.h"

namespace taglis {

// Implementation details: the setup file is ten CR LF lines, read back by
// the field reads, so a value must be written in a form that those reads
// give back unchanged. A value typed within double quotes can hold a comma
// or blanks at its ends; written bare, the comma would split the line into
// two fields and the blanks would be trimmed, so such a value is written in
// double quotes. It cannot itself hold a double quote (the answer's quotes
// cannot enclose one), so quoting it is always enough.
//
// A new setup file is made durable (the file and its directory entry) before
// the run goes on. When writing it fails part way, a file this run created
// is removed again, so the next run asks the ten questions anew instead of
// reading half a setup; a file that existed before is left as it was.
//
// No value is refused for its content, a negative maximum description
// length included: the record then gets an empty description field, and
// taking a description over from the uploaded-files listing ends the run
// with "Illegal function call".

namespace {


bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The eight values that the file holds upper-cased.
void UpperCaseStoredValues(Setup& setup) {
  for (std::string* value : {&setup.masterListingPath, &setup.uploadedListingPath, &setup.operatingMode,
                             &setup.categoryFilePath, &setup.downloadDirectory, &setup.uploadDirectory,
                             &setup.defaultCategory, &setup.defaultExtension})
    *value = UpperCase(*value);
}

Setup AskTenQuestions(Console& console) {
  Setup setup;
  setup.maxDescriptionLength = PromptInteger(console, "Maximum length of descriptions allowed in CONFIG", true);
  setup.masterListingPath = PromptText(console, "Full path and name of your master FMS files listing: ", false);
  setup.uploadedListingPath = PromptText(console, "Full path and name of your uploaded files listing: ", false);
  setup.operatingMode = PromptText(console, "Enter 0 for Batch mode operation or 1 for Manual: ", false);
  setup.categoryFilePath =
      PromptText(console, "Path and name of FMS category definition file (i.e. C:\\RBBS\\DIR.CAT):", false);
  setup.downloadDirectory = PromptText(console, "Full path to download directory (end with \\): ", false);
  setup.uploadDirectory = PromptText(console, "Full path to upload directory (end with \\): ", false);
  setup.batchDescription = PromptText(console, "0 to 35 char. description for Batch mode: ", false);
  setup.defaultCategory = PromptText(console, "Default category to use in Batch mode: ", false);
  setup.defaultExtension = PromptText(console, "Default extension for file scans: ", false);
  return setup;
}

void WriteSetupLines(TextFiles& files, TextFile file, const Setup& setup) {
  WriteLine(files, file, {static_cast<int>(setup.maxDescriptionLength)});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.masterListingPath))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.uploadedListingPath))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.operatingMode))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.categoryFilePath))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.downloadDirectory))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.uploadDirectory))});
  WriteLine(files, file, {SetupLineText(setup.batchDescription)});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.defaultCategory))});
  WriteLine(files, file, {SetupLineText(UpperCase(setup.defaultExtension))});
}

void SyncDirectoryOf(TextFiles& files, const std::string& systemPath) {
  std::string directory = DirectoryOf(systemPath);
  int result = files.fs->SyncDirectory(directory);
  // A file system that cannot sync a directory at all has nothing to make
  // durable there.
  if (result < 0 && result != -EINVAL && result != -ENOTSUP)
    RaiseSystemFatal(*files.fs, -result, "", directory, "CreateSetupFile.SyncDirectory");
}

}  // namespace

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  std::string::size_type first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCase(tail.substr(first));
}

ObtainedSetup ObtainSetup(Console& console, TextFiles& files, const std::string& commandTail) {
  ObtainedSetup obtained;
  obtained.setupFileName = GetSetupFileName(console, commandTail);
  obtained.setup = SetupNamed(console, files, obtained.setupFileName);
  return obtained;
}

Setup SetupNamed(Console& console, TextFiles& files, const std::string& name) {
  if (SetupFileExists(files, name)) return ReadSetupFile(files, name);
  return CreateSetupFile(console, files, name);
}

std::string GetSetupFileName(Console& console, const std::string& commandTail) {
  if (!commandTail.empty()) return commandTail;
  return PromptText(console, "What name to use for setup file", true);
}

bool SetupFileExists(TextFiles& files, const std::string& name) {
  // Only a name that names nothing (or something that is no file, which the
  // writing then refuses) is a missing setup file. A file that is there but
  // cannot be read (no read permission, a disk error) ends the run with its
  // error when it is read: it is never replaced by the questions' answers.
  std::string systemPath = MapDosPath(name, *files.fs, files.env);
  if (systemPath.empty()) return false;
  struct stat info;
  int r = files.fs->Stat(systemPath, &info);
  if (r == -ENOENT || r == -ENOTDIR) return false;
  if (r < 0) RaiseSystemFatal(*files.fs, r, name, systemPath, "SetupFileExists");
  return S_ISREG(info.st_mode);
}

Setup ReadSetupFile(TextFiles& files, const std::string& name) {
  TextFile file = OpenForReading(files, name);
  Setup setup;
  setup.maxDescriptionLength = ReadIntegerField(files, file);
  for (std::string* value : {&setup.masterListingPath, &setup.uploadedListingPath, &setup.operatingMode,
                             &setup.categoryFilePath, &setup.downloadDirectory, &setup.uploadDirectory,
                             &setup.batchDescription, &setup.defaultCategory, &setup.defaultExtension})
    *value = ReadTextField(files, file);
  CloseFile(files, file);
  return setup;
}

Setup CreateSetupFile(Console& console, TextFiles& files, const std::string& name) {
  ShowHeader(console);
  Locate(console, 3, 5);
  PrintText(console, {"Could not find configuration file. Creating new configuration."}, true);
  PrintText(console, {}, true);
  Setup setup = AskTenQuestions(console);

  // Only a file known to be absent before is ours to remove after a failure;
  // the opening itself can fail after it has created the file.
  std::string mappedPath = MapDosPath(name, *files.fs, files.env);
  struct stat before;
  int statResult = mappedPath.empty() ? -ENOENT : files.fs->Stat(mappedPath, &before);
  bool createdByThisRun = statResult == -ENOENT || statResult == -ENOTDIR;
  TextFile file;
  std::string openedPath = mappedPath;
  try {
    file = OpenForWriting(files, name);
    openedPath = files.slots[file.slot].systemPath;
    WriteSetupLines(files, file, setup);
    SyncOnClose(files, file);
    CloseFile(files, file);
    SyncDirectoryOf(files, openedPath);
  } catch (const FatalError&) {
    try {
      CloseFile(files, file);
    } catch (const FatalError&) {
    }
    if (createdByThisRun && !mappedPath.empty() && openedPath == mappedPath) files.fs->Unlink(mappedPath);
    throw;
  }
  UpperCaseStoredValues(setup);
  return setup;
}

std::string SetupLineText(const std::string& value) {
  bool needsQuotes = value.find(',') != std::string::npos ||
                     (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back())));
  return needsQuotes ? "\"" + value + "\"" : value;
}

}  // namespace taglis
