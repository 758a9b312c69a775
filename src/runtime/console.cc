#include "runtime/console.h"

// Implementation details: the answer of a prompt is drawn into the screen
// model from the cell where it starts, by the same writing rules as any text,
// so a long answer wraps and, from row 24 or 25, scrolls rows 1 to 24. The
// cells that each text position ever took are remembered (and moved up with
// every scroll), so that a text that shrinks is blanked where it stood and
// the visible cursor can stand on the editing position. The renderer is
// shown only before a key wait or a pause's sleep: one frame per wait.

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/signals.h"
#include "runtime/answer_parser.h"
#include "runtime/line_editor.h"

namespace taglis {

namespace {

constexpr const char* kModuleName = "TAGLIS2C";
constexpr int kHitAnyKeyDelayMs = 250;
constexpr double kSecondsPerDay = 86400;

struct Cell {
  int row;
  int column;
};

// Where the characters of one answer stand on the screen.
class AnswerLayout {
 public:
  explicit AnswerLayout(Screen& screen) : screen_(screen), start_{screen.row, screen.column}, next_(start_) {}

  // Redraws the text and puts the cursor on the editing position.
  void Show(const LineEditor& editor) {
    while (cells_.size() < editor.text.size()) LayOutOneMore();
    for (std::size_t i = 0; i < cells_.size(); ++i) {
      const Cell& c = cells_[i];
      if (c.row < 1) continue;  // scrolled off the top
      screen_.cells[c.row - 1][c.column - 1] =
          i < editor.text.size() ? static_cast<std::uint8_t>(editor.text[i]) : ' ';
    }
    Cell cursor = editor.position < editor.text.size() ? cells_[editor.position] : After(editor.text.size());
    screen_.row = cursor.row;
    screen_.column = cursor.column;
  }

  // Cursor behind the last character (column 81 when it stands in column 80).
  void PlaceCursorAtEnd(const LineEditor& editor) {
    Cell end = After(editor.text.size());
    screen_.row = end.row;
    screen_.column = end.column;
  }

 private:
  // The cell behind the first `length` characters.
  Cell After(std::size_t length) const {
    if (length == 0) return start_;
    Cell last = cells_[length - 1];
    return Cell{last.row, last.column + 1};
  }

  void LayOutOneMore() {
    if (next_.column > kScreenColumns) {
      bool scrolls = next_.row >= kScrollRows;
      screen_.row = next_.row;
      screen_.column = next_.column;
      LineEnd(screen_);
      if (scrolls) MoveUpWithScroll();
      next_ = Cell{screen_.row, screen_.column};
    }
    cells_.push_back(next_);
    ++next_.column;
  }

  // Rows 1 to 24 have just moved up; row 25 stays.
  void MoveUpWithScroll() {
    auto moveUp = [](Cell& c) {
      if (c.row <= kScrollRows) --c.row;
    };
    moveUp(start_);
    for (Cell& c : cells_) moveUp(c);
  }

  Screen& screen_;
  Cell start_;
  Cell next_;  // where the next character would be written
  std::vector<Cell> cells_;
};

// The line editor on the screen: one answer line, typed and shown live. The
// cursor ends on the row below the answer.
std::string ReadAnswerLine(Console& console, const char* site, const std::string& typed = "") {
  LineEditor editor;
  editor.text = typed.substr(0, kMaxLineLength);
  editor.position = editor.text.size();
  AnswerLayout layout(console.screen);
  for (;;) {
    layout.Show(editor);
    Refresh(console);
    Key key = console.io.keys->NextKey();
    switch (ApplyKey(editor, key)) {
      case EditOutcome::Editing: break;
      case EditOutcome::Bell:
        if (console.io.renderer) console.io.renderer->Bell();
        break;
      case EditOutcome::Finished:
        layout.PlaceCursorAtEnd(editor);
        LineEnd(console.screen);
        return editor.text;
      case EditOutcome::Broke:
        // "*Break*" follows the answer rather than overwriting it.
        layout.PlaceCursorAtEnd(editor);
        throw BreakKeyPressed{};
      case EditOutcome::InputEnded:
        layout.PlaceCursorAtEnd(editor);
        // A stop signal that came with the end of the input wins.
        ThrowIfStopRequested();
        RaiseFatal("Input past end of file", site);
    }
  }
}

void WritePrompt(Console& console, const std::string& prompt, bool questionMark) {
  WriteRaw(console, prompt);
  if (questionMark) WriteRaw(console, "? ");
}

void ShowRefusal(Console& console) {
  LineEnd(console.screen);
  WriteRaw(console, "Redo from start");
  LineEnd(console.screen);
}

void Report(Console& console, const std::string& text) {
  if (!console.io.report) return;
  *console.io.report << text;
  console.io.report->flush();
}

// "Hit any key" when both sides are terminals; the key is not shown.
void WaitForAnyKey(Console& console) {
  if (console.io.inputRedirected || console.io.outputRedirected) return;
  Report(console, "\r\nHit any key to return to system");
  try {
    if (console.io.clock) console.io.clock->Sleep(kHitAnyKeyDelayMs);
    if (console.io.keys) {
      console.io.keys->DiscardPending();
      console.io.keys->NextKey();  // any key, EndOfInput included, ends the wait
    }
  } catch (const StopSignal&) {
    // A stop signal during the wait only ends the wait: the run is over anyway.
  }
  Report(console, "\r\n");
}

void CloseEveryFile(Console& console) {
  if (console.files) CloseAllFiles(*console.files);
}

void SleepMilliseconds(Console& console, double milliseconds) {
  Refresh(console);
  double wanted = std::ceil(milliseconds);
  if (wanted < 1) wanted = 1;
  if (wanted > kSecondsPerDay * 1000) wanted = kSecondsPerDay * 1000;
  console.io.clock->Sleep(static_cast<int>(wanted));
}

}  // namespace

void SetTextMode(Console& console) { console.screen.Clear(); }

void ClearScreen(Console& console) { console.screen.Clear(); }

void Locate(Console& console, int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    RaiseFatal("Illegal function call", "Locate");
  }
  console.screen.row = row;
  console.screen.column = column;
}

void LocateRounded(Console& console, double row, double column) {
  double r = std::nearbyint(row);  // the default rounding mode takes halves to even
  double c = std::nearbyint(column);
  if (!(r >= 1 && r <= kScreenRows && c >= 1 && c <= kScreenColumns)) {
    RaiseFatal("Illegal function call", "Locate");
  }
  Locate(console, static_cast<int>(r), static_cast<int>(c));
}

void WriteRaw(Console& console, const std::string& text) {
  for (unsigned char byte : text) PutPrintable(console.screen, byte);
}

void PrintText(Console& console, std::initializer_list<Item> items, bool lineEnd) {
  for (const Item& item : items) {
    std::string text = ItemText(item);
    int room = kScreenColumns - console.screen.column + 1;
    if (static_cast<int>(text.size()) > room && console.screen.column != 1) {
      LineEnd(console.screen);
    }
    WriteRaw(console, text);
  }
  if (lineEnd) LineEnd(console.screen);
}

void Refresh(Console& console) {
  if (console.io.renderer) console.io.renderer->Show(console.screen);
}

std::string PromptText(Console& console, const std::string& prompt, bool questionMark) {
  for (;;) {
    WritePrompt(console, prompt, questionMark);
    std::optional<std::string> value = ParseTextAnswer(ReadAnswerLine(console, "PromptValue"));
    if (value) return *value;
    ShowRefusal(console);
  }
}

std::int16_t PromptInteger(Console& console, const std::string& prompt, bool questionMark) {
  for (;;) {
    WritePrompt(console, prompt, questionMark);
    IntegerAnswer answer = ParseIntegerAnswer(ReadAnswerLine(console, "PromptValue"));
    if (answer.status == IntegerAnswerStatus::Accepted) return answer.value;
    if (answer.status == IntegerAnswerStatus::Overflow) {
      LineEnd(console.screen);
      WriteRaw(console, "Overflow");
    }
    ShowRefusal(console);
  }
}

std::string PromptLine(Console& console, const std::string& prompt, const std::string& typed) {
  WriteRaw(console, prompt);
  return ReadAnswerLine(console, "PromptLine", typed);
}

void Pause(Console& console, float seconds) {
  // The wait is measured on the clock in seconds, across midnight; it sleeps
  // for what is left instead of spinning.
  const double start = console.io.clock->SecondsSinceMidnight();
  for (;;) {
    double now = console.io.clock->SecondsSinceMidnight();
    double elapsed = now - start;
    if (now < start) elapsed += kSecondsPerDay;
    if (!(elapsed < seconds)) return;
    SleepMilliseconds(console, (seconds - elapsed) * 1000);
  }
}

void TickPause(Console& console, std::int16_t count) {
  if (count == 0) return;
  const std::int32_t wait = static_cast<std::int32_t>(count) * 18;
  const std::uint32_t start = console.io.clock->TicksSinceMidnight();
  for (;;) {
    std::uint32_t now = console.io.clock->TicksSinceMidnight();
    std::int64_t elapsed = static_cast<std::int64_t>(now) - start;
    if (now < start) elapsed += kTicksPerDay;
    if (elapsed >= wait) return;
    double ticksLeft = static_cast<double>(wait - elapsed);
    SleepMilliseconds(console, ticksLeft * kSecondsPerDay * 1000 / kTicksPerDay);
  }
}

void ShowHeader(Console& console) {
  ClearScreen(console);
  Locate(console, 1, 1);
  WriteRaw(console, kProductLine);
  LineEnd(console.screen);
}

std::string FaultLocation(const std::string& site) {
  // FNV-1a: the same site gives the same location in every build.
  std::uint32_t hash = 2166136261u;
  for (unsigned char byte : site) {
    hash ^= byte;
    hash *= 16777619u;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(hash >> 16),
                static_cast<unsigned>(hash & 0xFFFFu));
  return text;
}

int FatalReport(Console& console, const FatalError& error) {
  if (console.io.renderer) console.io.renderer->Leave();
  // The empty line comes first even when the cursor stands in column 1.
  Report(console, "\r\n" + error.message + " in module " + kModuleName + " at address " +
                      FaultLocation(error.site) + "\r\n");
  CloseEveryFile(console);
  WaitForAnyKey(console);
  return kExitFatal;
}

int BreakReport(Console& console) {
  WriteRaw(console, "*Break*");
  Refresh(console);
  if (console.io.renderer) console.io.renderer->Leave();
  // The full-screen view is gone; say it once more where it stays readable,
  // with "Hit any key" on the row right under it.
  if (!console.io.outputRedirected) Report(console, "\r\n*Break*");
  CloseEveryFile(console);
  if (!console.io.outputRedirected && console.io.inputRedirected) Report(console, "\r\n");
  WaitForAnyKey(console);
  return kExitBreak;
}

}  // namespace taglis
