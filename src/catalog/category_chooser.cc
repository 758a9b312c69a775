#include "catalog/category_chooser.h"

// Implementation details: the category file is read afresh for every file
// catalogued, three fields to a record, and only the second field is shown.
// The codes go down columns of 14 rows starting at screen column 2, 5 columns
// apart; a file with more codes than the 16 columns hold stops the run before
// the first code that has no place is read.

namespace taglis {

bool MakeRoomForCode(CategoryLayout& layout) {
  // The three tests are made one after another, so the column move and the
  // row reset both see the count before it goes back to 1.
  if (layout.count == 15) layout.column += 5;
  if (layout.count == 15) layout.row = 5;
  if (layout.count == 15) layout.count = 1;
  return layout.column <= 77;
}

void CodeWritten(CategoryLayout& layout) {
  layout.row += 1;
  layout.count += 1;
}

std::string ReadCategoryRecord(TextFiles& files, TextFile categoryFile) {
  ReadTextField(files, categoryFile);
  std::string code = ReadTextField(files, categoryFile);
  ReadTextField(files, categoryFile);
  return code;
}

std::vector<std::string> CodesOfCategoryField(const std::string& field) {
  std::vector<std::string> codes;
  for (std::size_t start = 0; start <= field.size();) {
    std::size_t comma = field.find(',', start);
    if (comma == std::string::npos) comma = field.size();
    const std::size_t first = field.find_first_not_of(' ', start);
    if (first != std::string::npos && first < comma) {
      const std::size_t last = field.find_last_not_of(' ', comma - 1);
      codes.push_back(field.substr(first, last - first + 1));
    }
    start = comma + 1;
  }
  return codes;
}

std::optional<std::string> ChooseCategory(Console& console, TextFiles& files, const Setup& setup) {
  ShowHeader(console);
  TextFile categoryFile = OpenForReading(files, setup.categoryFilePath);
  CategoryLayout layout;
  while (!AtEnd(files, categoryFile)) {
    if (!MakeRoomForCode(layout)) {
      ClearScreen(console);
      Locate(console, 12, 15);
      PrintText(console, {"Cannot handle so many category codes. Exiting program."}, true);
      CloseAllFiles(files);
      TickPause(console, 5);
      return std::nullopt;
    }
    std::string code = ReadCategoryRecord(files, categoryFile);
    Locate(console, layout.row, layout.column);
    PrintText(console, {code}, true);
    CodeWritten(layout);
  }
  CloseFile(files, categoryFile);

  Locate(console, 3, 10);
  PrintText(console, {"Choose the correct category code for this file:"}, true);
  Locate(console, 25, 10);
  std::string answer = PromptText(console, "What is the code for this file", true);
  if (answer.empty()) return setup.defaultCategory;
  for (char& c : answer) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return answer;
}

}  // namespace taglis
