/*
 * Runs the console on fakes: a scripted key source, a renderer that records frames and bells, a
 * report stream kept as text and a clock that moves only as told. Tests place the cursor, call one
 * console function and compare the screen model, the recorded frames or the report bytes. The
 * script has to be complete before a prompt is called, because the prompt reads keys until Enter,
 * Break or the end of input.
 */
#include "runtime/console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "support/fake_clock.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;

std::string Blanks(int n) { return std::string(n, ' '); }
// A row's 80 cells holding `text` and blanks after it.
std::string RowOf(const std::string& text) {
  return text + Blanks(kScreenColumns - static_cast<int>(text.size()));
}

// Hands back a copy of the error so that a test can look at its message and site. With nothing
// thrown it records a failure and returns an empty error, which lets the test go on; exceptions of
// other types pass through.
FatalError CatchFatal(const std::function<void()>& action) {
  try {
    action();
  } catch (const FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no FatalError";
  return {};
}

TEST(ConsoleTest, PrintTextStartsAnItemThatDoesNotFitOnTheNextRow) {
  FakeConsole f;
  // Column 70 leaves 80 - 70 + 1 = 11 cells, too few for 20 characters, so the item moves down
  // whole.
  Locate(f.console, 1, 70);
  PrintText(f.console, {std::string(20, 'a')}, false);
  EXPECT_EQ(f.Text(1), "");
  EXPECT_EQ(f.Text(2), std::string(20, 'a'));
  EXPECT_EQ(f.console.screen.column, 21);

  // From column 1 a long item wraps by the writing rules instead.
  Locate(f.console, 5, 1);
  // A fresh row would offer no more room than column 1 does, so no line end comes first: 80
  // characters fill row 5, 20 go to row 6, and the line end leads to row 7.
  PrintText(f.console, {std::string(100, 'b')}, true);
  EXPECT_EQ(f.Row(5), std::string(80, 'b'));
  EXPECT_EQ(f.Text(6), std::string(20, 'b'));
  EXPECT_EQ(f.console.screen.row, 7);

  // An item that fits exactly stays; the deferred wrap then moves a later item.
  Locate(f.console, 10, 71);
  // Ten characters fill columns 71 to 80 and leave the cursor in column 81. The room is then 0, so
  // "d" starts row 11.
  PrintText(f.console, {std::string(10, 'c'), "d"}, false);
  EXPECT_EQ(f.Text(10, 71), std::string(10, 'c'));
  EXPECT_EQ(f.Text(11), "d");
}

TEST(ConsoleTest, PrintTextNumbersAndLineEnd) {
  FakeConsole f;
  PrintText(f.console, {12345.0, " bytes"}, true);
  // The number brings a blank on each side, and the text brings its own, hence two blanks before
  // "bytes".
  EXPECT_EQ(f.Text(1), " 12345  bytes");
  PrintText(f.console, {std::string(80, 'x')}, true);
  EXPECT_EQ(f.console.screen.row, 3) << "80 characters and a line end take one row";
  EXPECT_EQ(f.console.screen.column, 1);
  PrintText(f.console, {"n=", 40, "."}, false);
  EXPECT_EQ(f.Text(3), "n= 40 .");
  EXPECT_TRUE(f.renderer.frames.empty()) << "writing alone shows nothing";
}

TEST(ConsoleTest, BytesBelowBlankTakeOneCellEach) {
  FakeConsole f;
  // A carriage return inside a text is drawn as a cell; it does not move the cursor to column 1.
  PrintText(f.console, {"A\x1a\rB"}, false);
  EXPECT_EQ(f.console.screen.At(1, 2), 0x1a);
  EXPECT_EQ(f.console.screen.At(1, 3), '\r');
  EXPECT_EQ(f.console.screen.At(1, 4), 'B');
  EXPECT_EQ(f.console.screen.row, 1);
}

TEST(ConsoleTest, LocateLimits) {
  FakeConsole f;
  Locate(f.console, 25, 10);
  EXPECT_EQ(f.console.screen.row, 25);
  EXPECT_EQ(f.console.screen.column, 10);
  // Column 81 is refused here although writing up to the edge of a row can leave the cursor there.
  for (std::pair<int, int> place : {std::pair{26, 1}, {0, 1}, {1, 81}, {1, 0}, {-3, 5}}) {
    int row = place.first;
    int column = place.second;
    FatalError e = CatchFatal([&] { Locate(f.console, row, column); });
    EXPECT_EQ(e.message, "Illegal function call") << row << "," << column;
    EXPECT_EQ(e.site, "Locate");
  }
}

TEST(ConsoleTest, LocateRoundedTakesHalvesToEven) {
  FakeConsole f;
  LocateRounded(f.console, 2.5, 3.5);
  EXPECT_EQ(f.console.screen.row, 2);
  EXPECT_EQ(f.console.screen.column, 4);
  LocateRounded(f.console, 24.5, 79.6);
  EXPECT_EQ(f.console.screen.row, 24);
  EXPECT_EQ(f.console.screen.column, 80);
  // The limits apply after rounding: 25.5 goes up to the even 26 and is refused, while 80.5 below
  // goes down to 80 and is accepted.
  EXPECT_EQ(CatchFatal([&] { LocateRounded(f.console, 25.5, 1); }).message, "Illegal function call");
  LocateRounded(f.console, 1, 80.5);
  EXPECT_EQ(f.console.screen.column, 80) << "80.5 rounds to 80";
}

TEST(ConsoleTest, ShowHeaderAndSetTextMode) {
  FakeConsole f;
  PrintText(f.console, {"old"}, false);
  SetTextMode(f.console);
  EXPECT_EQ(f.Text(1), "");
  PrintText(f.console, {"junk"}, true);
  // "junk" left the cursor on a lower row; the header still lands on row 1 because ShowHeader
  // clears the screen and locates first.
  ShowHeader(f.console);
  EXPECT_EQ(f.Row(1), RowOf("TAGLIS 2.0c"));
  EXPECT_EQ(f.Text(2), "");
  EXPECT_EQ(f.console.screen.row, 2);
  EXPECT_EQ(f.console.screen.column, 1);
}

TEST(ConsoleTest, RefusedTextAnswerIsAskedAgainTwoRowsBelow) {
  // The bare comma gets the first answer refused; inside quotes it belongs to the text.
  FakeConsole f("A,B\r\"A,B\"\r");
  Locate(f.console, 10, 1);
  EXPECT_EQ(PromptText(f.console, "Name", true), "A,B");
  EXPECT_EQ(f.Text(10), "Name? A,B");
  // Enter has already moved to row 11, and the refusal begins with a line end of its own, so this
  // row stays empty and the message stands on row 12.
  EXPECT_EQ(f.Text(11), "");
  EXPECT_EQ(f.Text(12), "Redo from start");
  EXPECT_EQ(f.Text(13), "Name? \"A,B\"");
  EXPECT_EQ(f.console.screen.row, 14);
  EXPECT_EQ(f.console.screen.column, 1);
}

TEST(ConsoleTest, TextAnswers) {
  struct Case {
    const char* typed;
    const char* value;
  } cases[] = {{"  abc  \r", "abc"}, {"\r", ""}, {"Keep Case\r", "Keep Case"}};
  // A new console for each case keeps keys and cursor of one answer out of the next.
  for (const Case& c : cases) {
    FakeConsole f(c.typed);
    EXPECT_EQ(PromptText(f.console, "Q", false), c.value);
  }
}

TEST(ConsoleTest, IntegerAnswerOverflowThenRefusalThenValue) {
  FakeConsole f("40000\r12abc\r 46 \r");
  Locate(f.console, 10, 1);
  EXPECT_EQ(PromptInteger(f.console, "N", true), 46);
  EXPECT_EQ(f.Text(10), "N? 40000");
  EXPECT_EQ(f.Text(11), "");
  // The overflow message takes over the spare row: a line end leads to row 12, and the one that
  // opens the refusal ends this message, so no empty row separates the two.
  EXPECT_EQ(f.Text(12), "Overflow");
  EXPECT_EQ(f.Text(13), "Redo from start");
  EXPECT_EQ(f.Text(14), "N? 12abc");
  EXPECT_EQ(f.Text(15), "");
  EXPECT_EQ(f.Text(16), "Redo from start");
  EXPECT_EQ(f.Text(17), "N?  46");
}

TEST(ConsoleTest, IntegerAnswers) {
  struct Case {
    const char* typed;
    int value;
  } cases[] = {{"\r", 0}, {"2.5\r", 2}, {"3.5\r", 4}, {"abc\r7\r", 7}, {"&H10\r", 16}};
  // An empty answer counts as 0, halves go to the even number (2.5 to 2, 3.5 to 4), and "abc" is
  // refused, so the 7 behind it is taken.
  for (const Case& c : cases) {
    FakeConsole f(c.typed);
    EXPECT_EQ(PromptInteger(f.console, "", false), c.value) << c.typed;
  }
}

TEST(ConsoleTest, PromptLineReturnsTheAnswerUnchanged) {
  FakeConsole f("  a, \"b\"  \r");
  Locate(f.console, 3, 1);
  // PromptLine does no parsing, so outer blanks, comma and quotes all come back. The screen check
  // below lacks the trailing blanks only because Text drops them.
  EXPECT_EQ(PromptLine(f.console, "Line:"), "  a, \"b\"  ");
  EXPECT_EQ(f.Text(3), "Line:  a, \"b\"");
  EXPECT_EQ(f.console.screen.row, 4);
}

TEST(ConsoleTest, PromptLineStartsWithTheTypedTextTheCursorAtItsEnd) {
  FakeConsole accepted("\r");
  Locate(accepted.console, 13, 5);
  EXPECT_EQ(PromptLine(accepted.console, ":", "Quick editor"), "Quick editor");
  ASSERT_EQ(accepted.renderer.frames.size(), 1u);
  EXPECT_EQ(accepted.renderer.frames[0].RowText(13), RowOf("    :Quick editor"));
  // The colon takes column 5 and the 12 characters columns 6 to 17, which puts the cursor in
  // column 18.
  EXPECT_EQ(accepted.renderer.frames[0].column, 18);

  // Overtype mode at the end: typing extends, Backspace and Home edit it.
  FakeConsole edited("s v2");
  // Typing at the end has made "Editors v2"; Home then sets the position on the E, which Z
  // overwrites.
  edited.keys.Press(KeyKind::Home);
  edited.keys.Type("Z\r");
  EXPECT_EQ(PromptLine(edited.console, "", "Editor"), "Zditors v2");

  FakeConsole erased("\x1B\r");
  EXPECT_EQ(PromptLine(erased.console, "", "Gone"), "");
  FakeConsole tooLong("\r");
  // A start text over the limit is cut without a bell: 300 characters become 255.
  EXPECT_EQ(PromptLine(tooLong.console, "", std::string(300, 'x')), std::string(255, 'x'));
}

TEST(ConsoleTest, OneFramePerKeyWaitWithTheCursorOnTheEditingPosition) {
  FakeConsole f;
  f.keys.Type("abc");
  f.keys.Press(KeyKind::Left);
  f.keys.Press(KeyKind::Left);
  f.keys.Press(KeyKind::Enter);
  Locate(f.console, 4, 1);
  PromptText(f.console, "Q", true);
  ASSERT_EQ(f.renderer.frames.size(), 6u);
  // Frame i shows the state before key i is read: the empty answer, then a, b and c, then two
  // steps left. Enter ends the prompt, so no frame follows it.
  const int columns[] = {4, 5, 6, 7, 6, 5};  // the answer starts in column 4
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.renderer.frames[i].row, 4) << i;
    EXPECT_EQ(f.renderer.frames[i].column, columns[i]) << i;
  }
  EXPECT_EQ(f.renderer.frames[0].RowText(4), RowOf("Q? "));
  EXPECT_EQ(f.renderer.frames[3].RowText(4), RowOf("Q? abc"));
}

TEST(ConsoleTest, ShrinkingAnswerIsBlankedWhereItStood) {
  FakeConsole f;
  // 80 characters fill row 5 and five run over into row 6. Those cells stay remembered after the
  // erase, which is how row 6 gets blanked.
  f.keys.Type(std::string(85, 'x'));
  f.keys.Press(KeyKind::Home);
  f.keys.Press(KeyKind::EraseToEnd);
  f.keys.Type("ab\r");
  Locate(f.console, 5, 1);
  EXPECT_EQ(PromptLine(f.console, ""), "ab");
  EXPECT_EQ(f.Text(5), "ab");
  EXPECT_EQ(f.Text(6), "");
  // The line end starts from the end of "ab" on row 5, not from the lowest row the answer once
  // reached.
  EXPECT_EQ(f.console.screen.row, 6);
  // The frame after the 85th key: the cursor behind the fifth character of row 6.
  EXPECT_EQ(f.renderer.frames[85].row, 6);
  EXPECT_EQ(f.renderer.frames[85].column, 6);
}

TEST(ConsoleTest, AnswerPromptEndingInColumn80StartsOnTheNextRow) {
  FakeConsole f("yes\r");
  Locate(f.console, 2, 1);
  EXPECT_EQ(PromptLine(f.console, std::string(80, 'p')), "yes");
  // The wrap waits for a character: the first frame still shows row 2, and only the "y" moves the
  // answer to row 3.
  EXPECT_EQ(f.renderer.frames[0].row, 2);
  EXPECT_EQ(f.renderer.frames[0].column, 81) << "the cursor waits past the end of the row";
  EXPECT_EQ(f.Text(3), "yes");
  EXPECT_EQ(f.console.screen.row, 4);
}

// An answer begun on row 25 goes on at row 24 and scrolls rows 1 to 24,
// while row 25 keeps the answer's beginning.
TEST(ConsoleTest, AnswerWrappingAtRow25ScrollsTheAreaAbove) {
  FakeConsole f;
  // Each row gets its own letter, A on row 1 to X on row 24, so the letter in row 1 tells how
  // often the area has scrolled.
  for (int r = 1; r <= 24; ++r) f.console.screen.cells[r - 1].fill(static_cast<std::uint8_t>('A' + r - 1));
  f.keys.Type(std::string(71, 'a'));  // fills row 25 up to column 80
  f.keys.Type("b");                   // continues at row 24 column 1: one scroll
  f.keys.Press(KeyKind::Backspace);   // back to column 81 of row 25
  f.keys.Type("c");                   // row 24 column 1 again: no second scroll
  f.keys.Press(KeyKind::Left);
  f.keys.Press(KeyKind::Home);
  f.keys.Press(KeyKind::Enter);
  // The nine characters of the prompt put the answer in column 10, which leaves 71 cells on row
  // 25.
  Locate(f.console, 25, 1);
  std::string answer = PromptLine(f.console, "Question:");
  EXPECT_EQ(answer, std::string(71, 'a') + "c");

  const auto& frames = f.renderer.frames;
  // One frame for each key: 71 times a, then b, Backspace, c, Left, Home and Enter.
  ASSERT_EQ(frames.size(), 77u);
  const std::string row25 = "Question:" + std::string(71, 'a');
  auto expectFrame = [&](std::size_t i, int row, int column, char rowOneLetter, const std::string& row24) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].row, row);
    EXPECT_EQ(frames[i].column, column);
    EXPECT_EQ(frames[i].At(1, 1), rowOneLetter);
    EXPECT_EQ(frames[i].RowText(24), RowOf(row24));
  };
  expectFrame(0, 25, 10, 'A', std::string(80, 'X'));
  expectFrame(71, 25, 81, 'A', std::string(80, 'X'));
  EXPECT_EQ(frames[71].RowText(25), row25);
  expectFrame(72, 24, 2, 'B', "b");  // after "b": scrolled once
  EXPECT_EQ(frames[72].RowText(23), std::string(80, 'X'));
  EXPECT_EQ(frames[72].RowText(25), row25);
  // Backspace blanks the cell on row 24 but the layout keeps it, so the c takes the same cell
  // without another scroll.
  expectFrame(73, 25, 81, 'B', "");   // after Backspace
  expectFrame(74, 24, 2, 'B', "c");   // after "c"
  expectFrame(75, 24, 1, 'B', "c");   // after Left: on the c
  // The start of the answer is on row 25, which does not scroll, so Home still finds it in column
  // 10.
  expectFrame(76, 25, 10, 'B', "c");  // after Home

  // Enter: behind the c, then a line end from row 24 scrolls once more.
  EXPECT_EQ(f.console.screen.row, 24);
  EXPECT_EQ(f.console.screen.column, 1);
  EXPECT_EQ(f.Text(23), "c");
  EXPECT_EQ(f.Text(24), "");
  EXPECT_EQ(f.Row(25), row25);
  EXPECT_EQ(f.console.screen.At(1, 1), 'C');
}

TEST(ConsoleTest, The256thKeyOnlyRingsTheBell) {
  FakeConsole f(std::string(256, 'x') + "\r");
  // The bell leaves the text as it is and the prompt running, so Enter still delivers the 255
  // characters.
  EXPECT_EQ(PromptLine(f.console, ""), std::string(255, 'x'));
  EXPECT_EQ(f.renderer.bells, 1);
}

TEST(ConsoleTest, RejectedKeyRingsAndEndOfInputIsFatal) {
  FakeConsole f;
  f.keys.Press(KeyKind::Rejected);
  // The rejected key rings and the prompt waits on; the script is then empty, which reads as the
  // end of the input. The site is the name PromptText passes down, not its own.
  FatalError e = CatchFatal([&] { PromptText(f.console, "Q", true); });
  EXPECT_EQ(f.renderer.bells, 1);
  EXPECT_EQ(e.message, "Input past end of file");
  EXPECT_EQ(e.site, "PromptValue");
}

TEST(ConsoleTest, BreakKeyAtAPromptThrows) {
  FakeConsole f("ab");
  // Home puts the cursor on the "a"; without the move to the end before the throw, the break text
  // would overwrite the answer.
  f.keys.Press(KeyKind::Home);
  f.keys.Press(KeyKind::Break);
  Locate(f.console, 5, 1);
  EXPECT_THROW(PromptLine(f.console, "Q "), BreakKeyPressed);
  EXPECT_EQ(BreakReport(f.console), kExitBreak);
  EXPECT_EQ(f.Text(5), "Q ab*Break*") << "written behind the answer";
  EXPECT_EQ(f.renderer.frames.back().RowText(5), RowOf("Q ab*Break*"));
  EXPECT_TRUE(f.renderer.left);
  EXPECT_EQ(f.report.str(), "\r\n*Break*\r\nHit any key to return to system\r\n");
}

TEST(ConsoleTest, BreakReportWhenRedirected) {
  {
    FakeConsole f;
    // With the output redirected the break text goes to the screen model only, and the key wait is
    // skipped before it discards anything.
    f.console.io.outputRedirected = true;
    EXPECT_EQ(BreakReport(f.console), kExitBreak);
    EXPECT_EQ(f.report.str(), "");
    EXPECT_EQ(f.keys.discards(), 0);
  }
  {
    FakeConsole f;
    // The key wait would have ended the line; as it is skipped here, BreakReport adds the closing
    // line end itself.
    f.console.io.inputRedirected = true;
    BreakReport(f.console);
    EXPECT_EQ(f.report.str(), "\r\n*Break*\r\n");
  }
}

TEST(ConsoleTest, FatalReportBytes) {
  struct Case {
    bool inputRedirected, outputRedirected, hitAnyKey;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const Case& c : cases) {
    // Packs both flags into one number: 2 means only the input is redirected, 3 means both are.
    SCOPED_TRACE(c.inputRedirected * 2 + c.outputRedirected);
    FakeConsole f("k");
    f.console.io.inputRedirected = c.inputRedirected;
    f.console.io.outputRedirected = c.outputRedirected;
    ASSERT_EQ(f.console.screen.column, 1);
    int status = FatalReport(f.console, FatalError{"File not found", "OpenForReading"});
    EXPECT_EQ(status, kExitFatal);
    EXPECT_TRUE(f.renderer.left);
    std::string line =
        "\r\nFile not found in module TAGLIS2C at address " + FaultLocation("OpenForReading") + "\r\n";
    if (c.hitAnyKey) {
      EXPECT_EQ(f.report.str(), line + "\r\nHit any key to return to system\r\n");
      EXPECT_EQ(f.keys.discards(), 1);
      EXPECT_EQ(f.keys.remaining(), 0u) << "one key read";
      EXPECT_GT(f.clock.totalSlept(), 0.0);
    } else {
      EXPECT_EQ(f.report.str(), line);
      // The scripted key is still there, which shows that no wait took place.
      EXPECT_EQ(f.keys.remaining(), 1u);
    }
  }
}

TEST(ConsoleTest, FaultLocationIsAStableHashOfTheSite) {
  // An empty site never enters the loop, so the start value 2166136261, hexadecimal 811C9DC5, is
  // printed in two halves.
  EXPECT_EQ(FaultLocation(""), "811C:9DC5");  // FNV-1a offset basis
  EXPECT_EQ(FaultLocation("a"), "E40C:292C");
  EXPECT_EQ(FaultLocation("Locate"), FaultLocation("Locate"));
  EXPECT_NE(FaultLocation("Locate"), FaultLocation("PromptValue"));
}

// Counts the sleeps of a pause.
class CountingClock : public FakeClock {
 public:
  using FakeClock::FakeClock;
  // Passing the call on is needed: the fake time moves by it, and a pause loops until enough time
  // has gone by.
  void Sleep(int milliseconds) override {
    ++sleeps;
    FakeClock::Sleep(milliseconds);
  }
  int sleeps = 0;
};

// Wires just the clock and the renderer, which is all a pause uses. The console points at members
// of this same object, so a copy would still point into the original.
struct PauseConsole {
  explicit PauseConsole(double start) : clock(start) {
    console.io.clock = &clock;
    console.io.renderer = &renderer;
  }
  CountingClock clock;
  testing::RecordingRenderer renderer;
  Console console;
};

TEST(ConsoleTest, PauseAcrossMidnightSleepsTheWait) {
  // Starts at second 86398. After the wait the clock reads 3, and 3 - 86398 + 86400 gives the 5
  // seconds asked for.
  PauseConsole p(23 * 3600 + 59 * 60 + 58);
  Pause(p.console, 5);
  EXPECT_NEAR(p.clock.now(), 3.0, 0.02);
  EXPECT_NEAR(p.clock.totalSlept(), 5.0, 0.02);
  // One sleep covers the wait; a second is allowed for a rest left over by rounding.
  EXPECT_LE(p.clock.sleeps, 2);
  EXPECT_EQ(p.renderer.frames.size(), static_cast<std::size_t>(p.clock.sleeps))
      << "the screen is shown before each sleep";
}

TEST(ConsoleTest, PauseOfNothingReturnsAtOnce) {
  PauseConsole p(100);
  Pause(p.console, 0);
  TickPause(p.console, 0);
  // A negative count gives a wait of -54 ticks, which zero elapsed ticks already exceed.
  TickPause(p.console, -3);
  EXPECT_EQ(p.clock.sleeps, 0);
}

TEST(ConsoleTest, TickPauseWaitsCountTimes18Ticks) {
  for (double start : {12 * 3600.0, 86399.0}) {  // the second crosses midnight
    SCOPED_TRACE(start);
    PauseConsole p(start);
    std::uint32_t before = p.clock.TicksSinceMidnight();
    TickPause(p.console, 5);
    std::uint32_t after = p.clock.TicksSinceMidnight();
    // Adding a day before subtracting keeps the unsigned difference right when the tick count has
    // restarted at midnight.
    std::uint32_t elapsed = (after + kTicksPerDay - before) % kTicksPerDay;
    EXPECT_GE(elapsed, 90u);
    // 5 * 18 = 90 ticks are due; sleeping in whole milliseconds, rounded up, may run one tick
    // over.
    EXPECT_LE(elapsed, 91u);
    EXPECT_NEAR(p.clock.totalSlept(), 90 * 86400.0 / kTicksPerDay, 0.06);
    EXPECT_LE(p.clock.sleeps, 2);
  }
}

}  // namespace
}  // namespace taglis
