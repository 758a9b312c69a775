#ifndef TAGLIS_CATALOG_CATEGORY_CHOOSER_H_
#define TAGLIS_CATALOG_CATEGORY_CHOOSER_H_

#include <optional>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/setup.h"
#include "runtime/text_file.h"

namespace taglis {

inline constexpr int kMaxCategoryCodes = 224;

// Where the next category code goes: 14 codes to a column (rows 5 to 18),
// columns at screen columns 2, 7, ... 77. `count` is the place of the next
// code within its column, 15 once the column is full.
struct CategoryLayout {
  int row = 5;
  int column = 2;
  int count = 1;
};
// Before each code: a full column moves the layout to the top of the next
// one. False when that column lies beyond the screen's last (column 77).
bool MakeRoomForCode(CategoryLayout& layout);
// After each code: the next row.
void CodeWritten(CategoryLayout& layout);

// One record of the category file, three fields; its code (the second).
std::string ReadCategoryRecord(TextFiles& files, TextFile categoryFile);

// The codes a record's code field stands for: the field itself, or each of
// the comma-separated codes of a quoted one ("GA, GB"), blanks around them
// dropped; empty pieces are left out.
std::vector<std::string> CodesOfCategoryField(const std::string& field);

// The category code, or nothing when the category file holds more codes than
// the screen can show: then its notice has been shown, every file closed and
// the pause made, and the flow goes to its end screen.
std::optional<std::string> ChooseCategory(Console& console, TextFiles& files, const Setup& setup);

}  // namespace taglis

#endif  // TAGLIS_CATALOG_CATEGORY_CHOOSER_H_
