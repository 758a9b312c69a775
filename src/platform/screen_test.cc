/*
 * Drives the screen model through PutPrintable and LineEnd, each test on a fresh blank Screen, and
 * checks the cells and cursor they leave at the wrap and scroll edges.
 */
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace taglis {
namespace {

void Write(Screen& s, const std::string& text) {
  for (unsigned char c : text) PutPrintable(s, c);
}

TEST(ScreenTest, EightyCharactersThenLineEndTakeOneRow) {
  Screen s;
  Write(s, std::string(80, 'x'));
  EXPECT_EQ(s.column, 81);
  EXPECT_EQ(s.row, 1);
  // Column 81 has not changed the row yet, so this moves from row 1 to 2, not to 3.
  LineEnd(s);
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 1);
}

TEST(ScreenTest, WrapIsDeferredUntilTheNextPrintable) {
  Screen s;
  Write(s, std::string(80, 'x') + "y");
  EXPECT_EQ(s.At(2, 1), 'y');
  EXPECT_EQ(s.row, 2);
  EXPECT_EQ(s.column, 2);
}

TEST(ScreenTest, LineEndOnRow24Or25ScrollsRowsOneTo24Only) {
  for (int startRow : {24, 25}) {
    Screen s;
    // Row r gets the letter 'A' + r - 1, so row 24 holds X and row 25 Y; after one scroll X must
    // stand in row 23.
    for (int r = 1; r <= 25; ++r) s.cells[r - 1].fill(static_cast<std::uint8_t>('A' + r - 1));
    s.row = startRow;
    s.column = 7;
    LineEnd(s);
    EXPECT_EQ(s.row, 24) << startRow;
    EXPECT_EQ(s.column, 1);
    EXPECT_EQ(s.At(1, 1), 'B') << "row 1 is lost";
    EXPECT_EQ(s.At(23, 1), 'X');
    EXPECT_EQ(s.RowText(24), std::string(80, ' '));
    EXPECT_EQ(s.At(25, 1), 'Y') << "row 25 keeps its contents";
  }
}

TEST(ScreenTest, WritingPastRow25ColumnEightyContinuesOnRow24) {
  Screen s;
  s.row = 25;
  s.column = 79;
  // 'b' leaves the cursor at column 81 of row 25; 'c' then runs LineEnd first, which scrolls and
  // goes back to row 24.
  Write(s, "abc");
  EXPECT_EQ(s.At(25, 79), 'a');
  EXPECT_EQ(s.At(25, 80), 'b');
  EXPECT_EQ(s.At(24, 1), 'c');
  EXPECT_EQ(s.row, 24);
}

}  // namespace
}  // namespace taglis
