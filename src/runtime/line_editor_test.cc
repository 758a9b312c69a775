/*
 * Drives ApplyKey with keys on editors set to a known state, and compares the state and outcome
 * that result. The first test is a table of key sequences, the second checks which keys clear
 * insert mode, and the last two cover the length limit. ApplyKey needs no terminal, so plain
 * values are enough, and each case starts from its own editor.
 */
#include "runtime/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taglis {
namespace {

Key K(KeyKind kind) { return Key::Of(kind); }
Key C(char c) { return Key::Char(static_cast<std::uint8_t>(c)); }

// One row of the table: `keys` are applied in order to a copy of `start`, and the result must
// equal `want`. `lastOutcome` comes last with a default, so rows that end in Editing can leave it
// out.
struct Case {
  const char* name;
  LineEditor start;
  std::vector<Key> keys;
  LineEditor want;
  EditOutcome lastOutcome = EditOutcome::Editing;
};

// Overtype is the default, so a row names the mode only when it starts or ends in insert mode.
LineEditor At(const std::string& text, std::size_t position, bool insert = false) {
  return LineEditor{text, position, insert};
}

TEST(LineEditorTest, Keys) {
  using KK = KeyKind;
  // In the toggle row, X is inserted at 1, giving "aXbc" with the position at 2; after the second
  // toggle Y replaces the b, giving "aXYc" at 3. In "tab overtypes", six spaces from 2 replace c
  // to h and leave "ij" in place at 8.
  const Case cases[] = {
      {"typing appends", At("", 0), {C('a'), C('b')}, At("ab", 2)},
      {"overtype replaces", At("abc", 1), {C('X')}, At("aXc", 2)},
      {"overtype extends at the end", At("abc", 3), {C('d')}, At("abcd", 4)},
      {"insert inserts", At("abc", 1, true), {C('X')}, At("aXbc", 2, true)},
      {"toggle insert", At("abc", 1), {K(KK::ToggleInsert), C('X'), K(KK::ToggleInsert), C('Y')}, At("aXYc", 3)},
      {"backspace deletes before", At("abc", 2), {K(KK::Backspace)}, At("ac", 1)},
      {"backspace at start does nothing", At("abc", 0), {K(KK::Backspace)}, At("abc", 0)},
      {"del deletes at", At("abc", 1), {K(KK::Delete)}, At("ac", 1)},
      {"del at end does nothing", At("abc", 3), {K(KK::Delete)}, At("abc", 3)},
      {"left and right stop at the ends",
       At("ab", 1),
       {K(KK::Left), K(KK::Left), K(KK::Right), K(KK::Right), K(KK::Right)},
       At("ab", 2)},
      {"home and end", At("abc", 1), {K(KK::End)}, At("abc", 3)},
      {"home", At("abc", 2), {K(KK::Home)}, At("abc", 0)},
      {"erase to end", At("abcdef", 2), {K(KK::EraseToEnd)}, At("ab", 2)},
      {"erase all", At("abcdef", 2), {K(KK::EraseAll)}, At("", 0)},
      {"word left from a word's middle", At("one two-three", 10), {K(KK::WordLeft)}, At("one two-three", 8)},
      {"word left skips separators first", At("one two-three", 8), {K(KK::WordLeft)}, At("one two-three", 4)},
      {"word left at start", At("  one", 2), {K(KK::WordLeft)}, At("  one", 0)},
      {"word right to the next word", At("one two-three", 1), {K(KK::WordRight)}, At("one two-three", 4)},
      {"word right from separators", At("one  two", 3), {K(KK::WordRight)}, At("one  two", 5)},
      {"word right with no next word", At("one..", 1), {K(KK::WordRight)}, At("one..", 5)},
      {"tab to the next multiple of 8", At("", 0), {K(KK::Tab)}, At("        ", 8)},
      {"tab from 3", At("abc", 3), {K(KK::Tab)}, At("abc     ", 8)},
      {"tab from 8 goes to 16", At("abcdefgh", 8), {K(KK::Tab)}, At("abcdefgh        ", 16)},
      {"tab overtypes", At("abcdefghij", 2), {K(KK::Tab)}, At("ab      ij", 8)},
      {"tab inserts in insert mode", At("abXY", 2, true), {K(KK::Tab)}, At("ab      XY", 8, true)},
      {"ignored key", At("ab", 1), {K(KK::Ignored)}, At("ab", 1)},
      {"rejected key rings", At("ab", 1), {K(KK::Rejected)}, At("ab", 1), EditOutcome::Bell},
      {"control byte as a char rings", At("ab", 1), {C('\x1a')}, At("ab", 1), EditOutcome::Bell},
      {"enter finishes", At("ab", 1), {K(KK::Enter)}, At("ab", 1), EditOutcome::Finished},
      {"break", At("ab", 1), {K(KK::Break)}, At("ab", 1), EditOutcome::Broke},
      {"end of input", At("ab", 1), {K(KK::EndOfInput)}, At("ab", 1), EditOutcome::InputEnded},
  };
  for (const Case& c : cases) {
    LineEditor e = c.start;
    EditOutcome outcome = EditOutcome::Editing;
    // Each key overwrites the outcome of the one before, so only the last key's outcome is
    // checked; a bell in the middle of a sequence would not show.
    for (Key k : c.keys) outcome = ApplyKey(e, k);
    // The checks are EXPECTs, so a failing row does not stop the rows after it, and the name tells
    // which row it was.
    EXPECT_EQ(e.text, c.want.text) << c.name;
    EXPECT_EQ(e.position, c.want.position) << c.name;
    EXPECT_EQ(e.insertMode, c.want.insertMode) << c.name;
    EXPECT_EQ(outcome, c.lastOutcome) << c.name;
  }
}

TEST(LineEditorTest, WhichKeysLeaveInsertMode) {
  using KK = KeyKind;
  struct ModeCase {
    KeyKind kind;
    bool staysInsert;
  } cases[] = {
      {KK::Left, false},  {KK::Right, false},    {KK::WordLeft, false},   {KK::WordRight, false},
      {KK::Home, false},  {KK::End, false},      {KK::EraseToEnd, false}, {KK::EraseAll, false},
      {KK::Enter, false}, {KK::Backspace, true}, {KK::Delete, true},      {KK::Tab, true},
  };
  for (const ModeCase& c : cases) {
    // Insert mode is on at the start, so a false afterwards can only come from the key. The editor
    // is made anew for each kind, because a key that cleared the mode would otherwise spoil the
    // next case.
    LineEditor e = At("abc def", 3, true);
    // The outcome is ignored here, as Enter gives Finished while the other kinds give Editing.
    ApplyKey(e, Key::Of(c.kind));
    EXPECT_EQ(e.insertMode, c.staysInsert) << static_cast<int>(c.kind);
  }
}

TEST(LineEditorTest, TheTextHoldsAt255) {
  const std::string full(kMaxLineLength, 'x');
  // Typing at the end, in either mode, and inserting in the middle: only the bell.
  for (bool insert : {false, true}) {
    // At the end both modes need to grow the text, so both must be refused.
    LineEditor e = At(full, full.size(), insert);
    EXPECT_EQ(ApplyKey(e, C('y')), EditOutcome::Bell);
    EXPECT_EQ(e.text, full);
  }
  // Position 10 has a byte to replace, but insert mode would still push the length to 256.
  LineEditor middle = At(full, 10, true);
  EXPECT_EQ(ApplyKey(middle, C('y')), EditOutcome::Bell);
  EXPECT_EQ(middle.text, full);
  // Overtype inside a full text still replaces.
  LineEditor over = At(full, 10);
  // Replacing a byte leaves the length at 255, so the limit does not apply.
  EXPECT_EQ(ApplyKey(over, C('y')), EditOutcome::Editing);
  EXPECT_EQ(over.text[10], 'y');
  EXPECT_EQ(over.text.size(), kMaxLineLength);
}

TEST(LineEditorTest, TabStopsAt255WithTheBell) {
  // From 252 the next tab stop is 256, one past the limit. Three spaces fit, bringing the position
  // to 255, and the fourth is refused.
  LineEditor e = At(std::string(252, 'x'), 252);
  EXPECT_EQ(ApplyKey(e, Key::Of(KeyKind::Tab)), EditOutcome::Bell);
  // The bell does not undo the Tab: the three spaces that fitted stay, and the position stands
  // behind them.
  EXPECT_EQ(e.text, std::string(252, 'x') + "   ");
  EXPECT_EQ(e.position, 255u);
}

}  // namespace
}  // namespace taglis
