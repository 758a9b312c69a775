#include "platform/screen.h"

#include <algorithm>

namespace taglis {

void Screen::Clear() {
  for (auto& r : cells) r.fill(' ');
  row = 1;
  column = 1;
}

std::string Screen::RowText(int r) const {
  const auto& cellsOfRow = cells[r - 1];
  return std::string(cellsOfRow.begin(), cellsOfRow.end());
}

void ScrollUp(Screen& screen) {
  std::move(screen.cells.begin() + 1, screen.cells.begin() + kScrollRows, screen.cells.begin());
  screen.cells[kScrollRows - 1].fill(' ');
}

void LineEnd(Screen& screen) {
  if (screen.row >= kScrollRows) {
    // On row 24 the scrolling area moves up; from row 25 the cursor goes
    // back into the scrolling area, which moves up the same way.
    ScrollUp(screen);
    screen.row = kScrollRows;
  } else {
    ++screen.row;
  }
  screen.column = 1;
}

void PutPrintable(Screen& screen, std::uint8_t byte) {
  if (screen.column > kScreenColumns) LineEnd(screen);
  screen.cells[screen.row - 1][screen.column - 1] = byte;
  ++screen.column;
}

}  // namespace taglis
