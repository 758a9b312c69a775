#ifndef TAGLIS_PLATFORM_SCREEN_H_
#define TAGLIS_PLATFORM_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>

namespace taglis {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScrollRows = 24;  // rows 1..24 scroll; row 25 never does

// The 80x25 text screen: cells of CP437 bytes and a cursor. Rows and columns
// count from 1. Column 81 is the state after a write into column 80: the wrap
// to the next row is deferred until the next printable byte.
struct Screen {
  std::array<std::array<std::uint8_t, kScreenColumns>, kScreenRows> cells;
  int row = 1;
  int column = 1;

  Screen() { Clear(); }
  void Clear();
  std::uint8_t At(int r, int c) const { return cells[r - 1][c - 1]; }
  // The 80 bytes of a row, trailing blanks included.
  std::string RowText(int r) const;
  bool operator==(const Screen&) const = default;
};

// Writes one printable byte (0x20 or above) at the cursor by the wrap rule.
void PutPrintable(Screen& screen, std::uint8_t byte);
// Cursor to column 1 of the next row, scrolling rows 1..24 at row 24 or 25.
void LineEnd(Screen& screen);
// Rows 1..24 up by one; row 24 blank; row 25 untouched.
void ScrollUp(Screen& screen);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_SCREEN_H_
