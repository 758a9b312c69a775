#ifndef TAGLIS_PLATFORM_TERMINAL_H_
#define TAGLIS_PLATFORM_TERMINAL_H_

#include <stdio.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/screen.h"
#include "platform/keys.h"
#include "platform/renderer.h"

struct screen;  // ncurses' SCREEN

namespace taglis {

// Makes the character type of the locale UTF-8: the user's own when it is
// UTF-8, else C.UTF-8 (LANG is often unset in service environments). Only
// LC_CTYPE is touched, so numbers and collation stay in the "C" locale.
// Returns false when no UTF-8 locale could be set.
bool UseUtf8Locale();

// The whole curses session of the run, entered and left in this one place.
// Ending is idempotent and happens in the destructor on every way out, so the
// terminal is restored whether the run ends normally, by an exception or by a
// stop signal.
class CursesSession {
 public:
  // Starts curses on `out` (a terminal), reading keys from `in`. Returns
  // null when the terminal cannot be used (unknown TERM, say).
  static std::unique_ptr<CursesSession> Start(FILE* out, FILE* in);
  ~CursesSession();
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

  bool active() const { return active_; }
  // Whether the too-small message hides the screen now.
  bool tooSmall() const { return active_ && tooSmallShown_; }
  // Leaves curses for good and restores the terminal's modes, except that
  // typed keys stay unechoed until the session is destroyed (a key pressed
  // while the fatal report waits is not shown). After SIGHUP the terminal
  // may be gone: then only modes are set back and one non-blocking write
  // leaves the full-screen view.
  void End();

  // Draws the screen model (or the too-small message) and remembers it.
  void Draw(const Screen& model);
  // Draws the last model again, after the terminal changed its size.
  void Redraw();
  void Beep();

 private:
  CursesSession() = default;
  void DrawTooSmall();

  ::screen* screen_ = nullptr;
  int outFd_ = -1;
  termios savedModes_{};
  bool haveSavedModes_ = false;
  termios modesAfterEnd_{};
  bool echoHeldOff_ = false;
  bool active_ = false;
  bool tooSmallShown_ = false;
  std::optional<Screen> last_;
  // What stdscr holds now, so a new model writes only the cells that
  // changed; none once stdscr was erased.
  std::optional<Screen> drawn_;
};

class CursesRenderer : public Renderer {
 public:
  explicit CursesRenderer(CursesSession& session) : session_(session) {}
  void Show(const Screen& screen) override;
  void Bell() override;
  void Leave() override;

 private:
  CursesSession& session_;
};

// Keys typed on the curses terminal. Once the session has ended (the fatal
// report is on the normal screen), keys are read from `ttyFd` in raw mode,
// one byte at a time, with the terminal's modes restored after each.
class CursesKeySource : public KeySource {
 public:
  // Call after the session has started: looks up the codes of Ctrl-Left,
  // Ctrl-Right, Ctrl-End and every escape form of escape_keys.h, defining
  // them where the terminfo lacks them.
  CursesKeySource(CursesSession& session, int ttyFd);
  Key NextKey() override;
  void DiscardPending() override;

 private:
  Key NextCursesKey();
  Key NextDecodedKey();
  Key NextRawKey();
  Key ReadEscapeSequence();
  Key MapFunctionKey(int code);

  CursesSession& session_;
  int ttyFd_;
  int ctrlLeft_ = -1;
  int ctrlRight_ = -1;
  int ctrlEnd_ = -1;
  std::vector<std::pair<int, Key>> formCodes_;  // curses' code for each escape form
};

// The key a typed character stands for: the editing controls and the Ctrl
// aliases; a character whose CP437 byte is 0x20 or above is that printable
// byte; anything else (a picture glyph of a control byte, a character CP437
// lacks) is Rejected.
Key KeyForTypedCharacter(char32_t ch);

// The screen and the keys of this process, chosen by what stdin and stdout
// are: the screen is drawn on stdout when it is a terminal, else on /dev/tty
// when that opens, else nowhere; the keys come from that terminal when stdin
// is one, else from the bytes of stdin.
struct TerminalConsole {
  std::unique_ptr<CursesSession> session;
  FILE* ttyFile = nullptr;  // /dev/tty when opened for drawing
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<KeySource> keys;
  bool inputRedirected = false;
  bool outputRedirected = false;
  // The keys come from a terminal that cannot show the screen (an unknown
  // TERM, or one without cursor addressing): the run must not start. The
  // message saying so is on stderr; nothing else is set up.
  bool cannotShowScreen = false;

  TerminalConsole() = default;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  ~TerminalConsole();
  // Ends curses now (idempotent); the destructor does it too.
  void End();
};

// Opens the console's screen and keys. Curses installs SIGINT and SIGTERM
// handlers of its own: a run installs its stop-signal handlers after this.
std::unique_ptr<TerminalConsole> OpenTerminalConsole();

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_TERMINAL_H_
