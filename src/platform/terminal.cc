// Implementation details:
// - Every cell is written as the Unicode glyph of its CP437 byte through
//   add_wch, so no byte of a text ever reaches the terminal as a control.
//   Only the cells that differ from the model drawn before are written: the
//   screen is shown after every key, and most keys change one cell.
// - The key wait polls curses every 100 ms, so a stop signal (whose handler
//   only sets a flag) ends the wait soon whether or not the read was
//   interrupted.
// - Curses' typeahead check is switched off: with stdin redirected, bytes
//   waiting in the pipe would otherwise cut screen updates short.
// - After SIGHUP the terminal may be gone, and endwin could block on a
//   terminal nobody reads; the modes are then set back directly instead.
// - A terminal can go away with no SIGHUP reaching the program (its parent
//   ignores SIGHUP, or it runs in a session of its own): the key read then
//   fails or reads the end of file at once, which curses gives as ERR like
//   the timeout. Each ERR is checked (TerminalIsLost), and a lost terminal
//   ends the run as SIGHUP does instead of spinning.
// - A crash signal restores the terminal's modes and leaves the full-screen
//   view from its handler (platform/signals.h); the session notes what to
//   write there while it is active.
// - Every terminal control goes to the session's terminal, never through
//   putp, whose output goes to stdout (a file, when stdout is redirected).
// - The keypad's mode cannot be asked of most terminals, so the session
//   leaves it as a shell prompt has it: numeric mode (ESC >) is the last
//   keypad control of every way out, after curses' own rmkx.
// - Keys the terminfo entry lacks get codes curses does not use: it gives
//   the codes above KEY_MAX to the entry's extended keys (kEND5, kLFT3 ...),
//   as many as the entry names, so no fixed code above KEY_MAX is free.

#define NCURSES_WIDECHAR 1
#include "platform/terminal.h"

#include <curses.h>
#include <errno.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/plain_text.h"
#include "platform/byte_keys.h"
#include "platform/cp437.h"
#include "platform/escape_keys.h"
#include "platform/signals.h"

namespace taglis {

namespace {

constexpr const char* kTooSmall = "Terminal too small: TAGLIS needs 80x25";
// Application keypad mode on and off (DECKPAM, DECKPNM).
constexpr const char* kKeypadDigitsAsSequences = "\033=";
constexpr const char* kKeypadNormal = "\033>";
constexpr int kKeyWaitMs = 100;
constexpr int kSequenceGapMs = 10;

// A key code above KEY_MAX that curses does not give any key yet.
int UnusedKeyCode() {
  int code = KEY_MAX + 1;
  while (has_key(code)) ++code;
  return code;
}

// Makes `sequence` a key of its own, returning its code (or -1).
int DefineOwnKey(const char* sequence) {
  int code = UnusedKeyCode();
  return define_key(sequence, code) == OK ? code : -1;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && strcmp(codeset, "UTF-8") == 0;
}

// The key code curses gives for the terminfo string `capName`; else for
// `sequence` (the xterm form), defining it as a key of its own if need be.
int LookUpKey(const char* capName, const char* sequence) {
  const char* fromTerminfo = tigetstr(capName);
  if (fromTerminfo != nullptr && fromTerminfo != reinterpret_cast<char*>(-1)) {
    int code = key_defined(fromTerminfo);
    if (code > 0) return code;
  }
  int code = key_defined(sequence);
  if (code > 0) return code;
  if (code == 0) return DefineOwnKey(sequence);
  return -1;
}

// Writes all of `text` to `fd`.
void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Writes `text` to `fd` only if that cannot block.
void WriteIfReady(int fd, const char* text) {
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return;
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
    [[maybe_unused]] ssize_t ignored = write(fd, text, strlen(text));
}

// The terminal string of `capName`, "" when it has none.
std::string Capability(const char* capName) {
  const char* text = tigetstr(capName);
  if (text == nullptr || text == reinterpret_cast<char*>(-1)) return "";
  return text;
}

// After a key read gave ERR with `error` in errno: whether the terminal on
// `fd` is gone (hung up, closed, or failing), rather than the wait timed out
// or a signal interrupted it.
bool TerminalIsLost(int fd, int error) {
  if (error == EIO || error == EBADF || error == ENXIO || error == ENODEV) return true;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) < 0) return errno != EINTR && errno != EAGAIN;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool UseUtf8Locale() {
  setlocale(LC_CTYPE, "");
  if (LocaleIsUtf8()) return true;
  setlocale(LC_CTYPE, "C.UTF-8");
  return LocaleIsUtf8();
}

// ---- CursesSession -------------------------------------------------------

std::unique_ptr<CursesSession> CursesSession::Start(FILE* out, FILE* in) {
  UseUtf8Locale();
  std::unique_ptr<CursesSession> session(new CursesSession);
  session->outFd_ = fileno(out);
  session->haveSavedModes_ = tcgetattr(session->outFd_, &session->savedModes_) == 0;
  session->screen_ = newterm(nullptr, out, in);
  if (session->screen_ == nullptr) return nullptr;
  set_term(session->screen_);
  // A terminal that cannot move the cursor (TERM=dumb) cannot show the
  // screen; nothing has been drawn on it yet.
  const char* cursorAddress = tigetstr("cup");
  if (cursorAddress == nullptr || cursorAddress == reinterpret_cast<char*>(-1)) {
    endwin();
    delscreen(session->screen_);
    session->screen_ = nullptr;
    if (session->haveSavedModes_) tcsetattr(session->outFd_, TCSANOW, &session->savedModes_);
    return nullptr;
  }
  session->active_ = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  set_escdelay(25);
  typeahead(-1);
  // The keypad sends its keys as sequences, so that its digits reach the
  // program whatever Num Lock does; they are decoded like the editing keys.
  // keypad() has sent the terminfo's smkx, which may lack this.
  WriteAll(session->outFd_, kKeypadDigitsAsSequences);
  if (session->haveSavedModes_)
    RestoreTerminalOnCrash(session->outFd_, session->savedModes_,
                           Capability("rmkx") + kKeypadNormal + Capability("cnorm") + Capability("rmcup"));
  return session;
}

CursesSession::~CursesSession() {
  End();
  if (echoHeldOff_) tcsetattr(outFd_, TCSANOW, &modesAfterEnd_);
}

void CursesSession::End() {
  if (!active_) return;
  active_ = false;
  ForgetTerminalOnCrash();
  if (PendingStopSignal() == SIGHUP) {
    const char* showCursor = tigetstr("cnorm");
    const char* leaveFullScreen = tigetstr("rmcup");
    const char* keypadOff = tigetstr("rmkx");
    if (haveSavedModes_) tcsetattr(outFd_, TCSANOW, &savedModes_);
    WriteIfReady(outFd_, showCursor);
    WriteIfReady(outFd_, leaveFullScreen);
    WriteIfReady(outFd_, keypadOff);
    WriteIfReady(outFd_, kKeypadNormal);
    return;
  }
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  // The shell gets its keypad back as it was, whether or not the terminfo
  // entry says how.
  WriteIfReady(outFd_, kKeypadNormal);
  if (tcgetattr(outFd_, &modesAfterEnd_) == 0 && (modesAfterEnd_.c_lflag & ECHO)) {
    termios quiet = modesAfterEnd_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    echoHeldOff_ = tcsetattr(outFd_, TCSANOW, &quiet) == 0;
  }
}

void CursesSession::Draw(const Screen& model) {
  last_ = model;
  if (!active_) return;
  if (LINES < kScreenRows || COLS < kScreenColumns) {
    DrawTooSmall();
    return;
  }
  if (tooSmallShown_) {
    werase(stdscr);
    drawn_.reset();
    tooSmallShown_ = false;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      if (drawn_ && drawn_->cells[r][c] == model.cells[r][c]) continue;
      wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(model.cells[r][c])), L'\0'};
      cchar_t cell;
      setcchar(&cell, glyph, A_NORMAL, 0, nullptr);
      // The bottom right cell reports ERR (the cursor cannot move on) but
      // is drawn all the same.
      mvwadd_wch(stdscr, r, c, &cell);
    }
  }
  drawn_ = model;
  wmove(stdscr, model.row - 1, std::min(model.column, kScreenColumns) - 1);
  wnoutrefresh(stdscr);
  doupdate();
}

void CursesSession::DrawTooSmall() {
  werase(stdscr);
  drawn_.reset();
  mvwaddnstr(stdscr, 0, 0, kTooSmall, std::max(COLS, 1));
  std::string size = "This terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES);
  if (LINES > 1) mvwaddnstr(stdscr, 1, 0, size.c_str(), std::max(COLS, 1));
  wnoutrefresh(stdscr);
  doupdate();
  tooSmallShown_ = true;
}

void CursesSession::Redraw() {
  if (!active_) return;
  werase(stdscr);
  drawn_.reset();
  if (last_) {
    Screen model = *last_;
    Draw(model);
  } else if (LINES < kScreenRows || COLS < kScreenColumns) {
    DrawTooSmall();
  } else {
    wnoutrefresh(stdscr);
    doupdate();
  }
}

void CursesSession::Beep() {
  if (active_) beep();
}

// ---- CursesRenderer ------------------------------------------------------

void CursesRenderer::Show(const Screen& screen) { session_.Draw(screen); }
void CursesRenderer::Bell() { session_.Beep(); }
void CursesRenderer::Leave() { session_.End(); }

// ---- CursesKeySource -----------------------------------------------------

Key KeyForTypedCharacter(char32_t ch) {
  switch (ch) {
    case U'\r':
    case U'\n': return Key::Of(KeyKind::Enter);
    case 0x03: return Key::Of(KeyKind::Break);
    case 0x08:
    case 0x7F: return Key::Of(KeyKind::Backspace);
    case 0x1B:
    case 0x15: return Key::Of(KeyKind::EraseAll);     // Esc, Ctrl-U
    case U'\t': return Key::Of(KeyKind::Tab);
    case 0x02: return Key::Of(KeyKind::WordLeft);     // Ctrl-B
    case 0x06: return Key::Of(KeyKind::WordRight);    // Ctrl-F
    case 0x0B: return Key::Of(KeyKind::Home);         // Ctrl-K
    case 0x0E: return Key::Of(KeyKind::End);          // Ctrl-N
    case 0x05: return Key::Of(KeyKind::EraseToEnd);   // Ctrl-E
    case 0x12: return Key::Of(KeyKind::ToggleInsert); // Ctrl-R
    default: break;
  }
  if (ch < 0x20) return Key::Of(KeyKind::Ignored);
  std::optional<std::uint8_t> byte = UnicodeToCp437(ch);
  if (byte && *byte >= 0x20) return Key::Char(*byte);
  return Key::Of(KeyKind::Rejected);
}

CursesKeySource::CursesKeySource(CursesSession& session, int ttyFd)
    : session_(session), ttyFd_(ttyFd) {
  if (!session_.active()) return;
  ctrlLeft_ = LookUpKey("kLFT5", "\033[1;5D");
  ctrlRight_ = LookUpKey("kRIT5", "\033[1;5C");
  ctrlEnd_ = LookUpKey("kEND5", "\033[1;5F");
  // Every common form of the editing and keypad keys, under the code curses
  // gives it, or one of our own where the terminfo entry lacks it.
  std::size_t count = 0;
  const EscapeForm* forms = EscapeForms(&count);
  for (std::size_t i = 0; i < count; ++i) {
    int code = key_defined(forms[i].sequence);
    if (code == 0) code = DefineOwnKey(forms[i].sequence);
    if (code > 0) formCodes_.push_back({code, forms[i].key});
  }
}

Key CursesKeySource::NextKey() {
  return session_.active() ? NextCursesKey() : NextRawKey();
}

void CursesKeySource::DiscardPending() {
  if (session_.active()) flushinp();
  else tcflush(ttyFd_, TCIFLUSH);
}

Key CursesKeySource::NextCursesKey() {
  for (;;) {
    Key key = NextDecodedKey();
    // While the too-small message hides the screen, no key answers the
    // question behind it; only the break key still ends the run.
    if (session_.tooSmall() && key.kind != KeyKind::Break && key.kind != KeyKind::EndOfInput) {
      session_.Beep();
      continue;
    }
    return key;
  }
}

Key CursesKeySource::NextDecodedKey() {
  wtimeout(stdscr, kKeyWaitMs);
  for (;;) {
    ThrowIfStopRequested();
    wint_t ch = 0;
    errno = 0;
    int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (TerminalIsLost(ttyFd_, errno)) StopForLostTerminal();
      continue;  // the timeout, or an interrupted read
    }
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        session_.Redraw();
        continue;
      }
      return MapFunctionKey(static_cast<int>(ch));
    }
    if (ch == 0x1B) return ReadEscapeSequence();
    return KeyForTypedCharacter(static_cast<char32_t>(ch));
  }
}

// Curses hands back a lone Esc both for the Esc key and for the first byte
// of a sequence it did not take whole (one that came in pieces, Ctrl-Up);
// in the second case the rest follows at once and is decoded here, or
// dropped whole, so it is not taken as typed text. An Esc followed at once
// by any other key (a paste, a fast typist) is the Esc key, and that key
// is read next.
Key CursesKeySource::ReadEscapeSequence() {
  wtimeout(stdscr, kSequenceGapMs);
  wint_t ch = 0;
  int got = wget_wch(stdscr, &ch);
  Key result = Key::Of(KeyKind::EraseAll);
  if (got == OK && (ch == U'[' || ch == U'O')) {
    // Parameter and intermediate bytes, then one final byte.
    std::string sequence(1, static_cast<char>(ch));
    while (wget_wch(stdscr, &ch) == OK) {
      if (ch < 0x80) sequence += static_cast<char>(ch);
      if (EndsEscapeSequence(static_cast<char32_t>(ch))) break;
    }
    result = KeyForEscapeSequence(sequence);
  } else if (got == KEY_CODE_YES) {
    ungetch(static_cast<int>(ch));
  } else if (got == OK) {
    unget_wch(static_cast<wchar_t>(ch));
  }
  wtimeout(stdscr, kKeyWaitMs);
  return result;
}

Key CursesKeySource::MapFunctionKey(int code) {
  for (const auto& [formCode, key] : formCodes_)
    if (formCode == code) return key;
  switch (code) {
    case KEY_ENTER: return Key::Of(KeyKind::Enter);
    case KEY_BACKSPACE: return Key::Of(KeyKind::Backspace);
    case KEY_DC: return Key::Of(KeyKind::Delete);
    case KEY_IC: return Key::Of(KeyKind::ToggleInsert);
    case KEY_HOME: return Key::Of(KeyKind::Home);
    case KEY_END: return Key::Of(KeyKind::End);
    case KEY_LEFT: return Key::Of(KeyKind::Left);
    case KEY_RIGHT: return Key::Of(KeyKind::Right);
    default: break;
  }
  if (code == ctrlLeft_) return Key::Of(KeyKind::WordLeft);
  if (code == ctrlRight_) return Key::Of(KeyKind::WordRight);
  if (code == ctrlEnd_) return Key::Of(KeyKind::EraseToEnd);
  return Key::Of(KeyKind::Ignored);
}

// One key with curses gone: the terminal in raw mode just for this read.
Key CursesKeySource::NextRawKey() {
  termios saved{};
  bool haveModes = tcgetattr(ttyFd_, &saved) == 0;
  if (haveModes) {
    termios rawModes = saved;
    rawModes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    rawModes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    rawModes.c_cc[VMIN] = 1;
    rawModes.c_cc[VTIME] = 0;
    tcsetattr(ttyFd_, TCSANOW, &rawModes);
  }
  struct RestoreModes {
    int fd;
    bool have;
    const termios& modes;
    ~RestoreModes() {
      if (have) tcsetattr(fd, TCSANOW, &modes);
    }
  } restore{ttyFd_, haveModes, saved};

  for (;;) {
    ThrowIfStopRequested();
    pollfd p{ttyFd_, POLLIN, 0};
    int ready = poll(&p, 1, kKeyWaitMs);
    if (ready < 0 && errno != EINTR) return Key::Of(KeyKind::EndOfInput);
    if (ready <= 0) continue;
    std::uint8_t byte = 0;
    ssize_t n = read(ttyFd_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return Key::Of(KeyKind::EndOfInput);
    // The rest of a multi-byte key (an arrow's sequence) must not reach
    // the shell after the program has ended.
    tcflush(ttyFd_, TCIFLUSH);
    return KeyForByte(byte);
  }
}

// ---- TerminalConsole -----------------------------------------------------

TerminalConsole::~TerminalConsole() {
  End();
  keys.reset();
  renderer.reset();
  session.reset();
  if (ttyFile != nullptr) fclose(ttyFile);
}

void TerminalConsole::End() {
  if (session) session->End();
}

std::unique_ptr<TerminalConsole> OpenTerminalConsole() {
  auto console = std::make_unique<TerminalConsole>();
  bool inputIsTerminal = isatty(STDIN_FILENO) == 1;
  bool outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  console->inputRedirected = !inputIsTerminal;
  console->outputRedirected = !outputIsTerminal;

  FILE* drawOn = nullptr;
  FILE* readFrom = nullptr;
  if (outputIsTerminal) {
    drawOn = stdout;
    readFrom = stdin;  // read by curses only when it is a terminal
  } else if ((console->ttyFile = fopen("/dev/tty", "r+")) != nullptr) {
    drawOn = console->ttyFile;
    readFrom = inputIsTerminal ? console->ttyFile : stdin;
  }
  if (drawOn != nullptr) {
    console->session = CursesSession::Start(drawOn, readFrom);
    if (!console->session) {
      // TERM is shown with its control bytes made visible: an escape
      // sequence in it must not reach the terminal.
      const char* term = getenv("TERM");
      std::string shownTerm = WithControlBytesVisible(term ? term : "");
      // Typed keys with no screen to answer would be a blind run: refused.
      // Redirected input runs without a screen, as a script wants.
      console->cannotShowScreen = inputIsTerminal;
      std::string note = inputIsTerminal
                             ? "taglis: this terminal cannot show the screen (TERM=" + shownTerm +
                                   "); set TERM to your terminal's type, for example TERM=xterm-256color\n"
                             : "taglis: cannot use the terminal (TERM=" + shownTerm + "); the screen is not shown\n";
      [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, note.data(), note.size());
      if (console->cannotShowScreen) return console;
    }
  }
  if (console->session) console->renderer = std::make_unique<CursesRenderer>(*console->session);
  else console->renderer = std::make_unique<NullRenderer>();
  if (console->session && inputIsTerminal)
    console->keys = std::make_unique<CursesKeySource>(*console->session, STDIN_FILENO);
  else
    console->keys = std::make_unique<ByteKeySource>(STDIN_FILENO);
  return console;
}

}  // namespace taglis
