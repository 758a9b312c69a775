#ifndef TAGLIS_RUNTIME_CONSOLE_H_
#define TAGLIS_RUNTIME_CONSOLE_H_

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/renderer.h"
#include "platform/screen.h"
#include "runtime/errors.h"
#include "runtime/number_text.h"
#include "runtime/text_file.h"

namespace taglis {

// The pieces behind the screen model. A test wires fakes; main wires the
// terminal, the real clock and stdout.
struct ConsoleIo {
  Renderer* renderer = nullptr;
  KeySource* keys = nullptr;
  Clock* clock = nullptr;
  std::ostream* report = nullptr;  // standard output: the fatal report goes here
  bool inputRedirected = false;
  bool outputRedirected = false;
};

// The one console of the run.
struct Console {
  Screen screen;
  ConsoleIo io;
  TextFiles* files = nullptr;  // closed by the fatal report
};

inline constexpr const char* kProductLine = "TAGLIS 2.0c";
inline constexpr int kMaxAnswerLength = 255;

void SetTextMode(Console& console);
void ClearScreen(Console& console);
// Row 1..25, column 1..80; otherwise "Illegal function call".
void Locate(Console& console, int row, int column);
// Locate for a caller that holds its position as a real number: halves to even.
void LocateRounded(Console& console, double row, double column);
void PrintText(Console& console, std::initializer_list<Item> items, bool lineEnd);
// Writes bytes at the cursor one by one by the writing rules, with no length
// test (prompts are written this way).
void WriteRaw(Console& console, const std::string& text);
// Shows the screen model on the renderer now.
void Refresh(Console& console);

// PromptValue, text kind and integer kind.
std::string PromptText(Console& console, const std::string& prompt, bool questionMark);
std::int16_t PromptInteger(Console& console, const std::string& prompt, bool questionMark);
// `typed` is the answer's start, as if typed already: shown at once, the
// cursor at its end, in overtype mode.
std::string PromptLine(Console& console, const std::string& prompt, const std::string& typed = "");

void Pause(Console& console, float seconds);
void TickPause(Console& console, std::int16_t count);
void ShowHeader(Console& console);

// The end of a failed run: the report on the report stream, every file
// closed, the key wait when neither side is redirected. Returns the exit
// status for main (it does not end the process).
int FatalReport(Console& console, const FatalError& error);
// The break key: "*Break*" at the cursor, every file closed, the key wait
// when not redirected. Returns the exit status.
int BreakReport(Console& console);
// The report line's location for a failing step: XXXX:XXXX, stable per site.
std::string FaultLocation(const std::string& site);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_CONSOLE_H_
