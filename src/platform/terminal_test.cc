#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace taglis {
namespace {

// A pseudo-terminal: the program's side (`terminal`, opened as a FILE for
// curses) and the side a user's terminal would hold (`user`), which types
// bytes and gets every byte the program sends.
struct PseudoTerminal {
  int user = -1;
  FILE* terminal = nullptr;
  PseudoTerminal() {
    user = posix_openpt(O_RDWR | O_NOCTTY);
    if (user < 0 || grantpt(user) != 0 || unlockpt(user) != 0) return;
    terminal = fopen(ptsname(user), "r+");
    if (terminal != nullptr) setvbuf(terminal, nullptr, _IONBF, 0);
  }
  ~PseudoTerminal() {
    if (terminal != nullptr) fclose(terminal);
    if (user >= 0) close(user);
  }
  void Type(const std::string& bytes) const {
    [[maybe_unused]] ssize_t ignored = write(user, bytes.data(), bytes.size());
  }
  // Every byte the program has sent so far.
  std::string Received() const {
    std::string all;
    char chunk[4096];
    for (pollfd p{user, POLLIN, 0}; poll(&p, 1, 50) == 1 && (p.revents & POLLIN);) {
      ssize_t n = read(user, chunk, sizeof chunk);
      if (n <= 0) break;
      all.append(chunk, static_cast<std::size_t>(n));
    }
    return all;
  }
};

// Standard output sent to a scratch file while the object lives; Take()
// gives what reached it.
class CapturedStdout {
 public:
  CapturedStdout() : file_(tmpfile()), saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(fileno(file_), STDOUT_FILENO);
  }
  ~CapturedStdout() {
    Restore();
    fclose(file_);
  }
  std::string Take() {
    Restore();
    std::string text;
    rewind(file_);
    for (int c; (c = fgetc(file_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

// TERM set for one test, the old value put back after it.
class TermFor {
 public:
  explicit TermFor(const char* term) {
    if (const char* old = getenv("TERM")) old_ = old;
    setenv("TERM", term, 1);
  }
  ~TermFor() {
    if (old_.empty())
      unsetenv("TERM");
    else
      setenv("TERM", old_.c_str(), 1);
  }

 private:
  std::string old_;
};

// Terminal types with a keypad in terminfo (xterm), without the keypad's
// keys (tmux, screen), and without any keypad switch (the Linux console).
const char* const kTermTypes[] = {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"};

// The keypad is in application mode while the session runs, and numeric
// mode (ESC >) is the last keypad control the terminal gets; not one
// control reaches standard output, which may be a file.
TEST(CursesSession, KeypadNumericAtTheEndAndControlsOnlyOnTheTerminal) {
  for (const char* term : kTermTypes) {
    TermFor setTerm(term);
    PseudoTerminal pty;
    ASSERT_NE(pty.terminal, nullptr);
    CapturedStdout out;
    std::string duringRun;
    {
      std::unique_ptr<CursesSession> session = CursesSession::Start(pty.terminal, pty.terminal);
      ASSERT_NE(session, nullptr) << term;
      duringRun = pty.Received();
      session->End();
    }
    std::string received = duringRun + pty.Received();
    EXPECT_EQ(out.Take(), "") << term;
    EXPECT_NE(duringRun.find("\033="), std::string::npos) << term << ": no application keypad during the run";
    std::size_t lastOn = received.rfind("\033=");
    std::size_t lastOff = received.rfind("\033>");
    ASSERT_NE(lastOff, std::string::npos) << term;
    EXPECT_TRUE(lastOn == std::string::npos || lastOn < lastOff) << term << ": application keypad left on";
  }
}

// Every key of the numeric keypad in application mode, as the terminal
// sends it, whatever the terminfo entry names.
TEST(CursesKeySource, EveryKeypadKeyOfApplicationMode) {
  struct Case {
    const char* sequence;
    Key key;
  };
  const Case cases[] = {
      {"\033Op", Key::Char('0')},          {"\033Oq", Key::Char('1')}, {"\033Or", Key::Char('2')},
      {"\033Os", Key::Char('3')},          {"\033Ot", Key::Char('4')}, {"\033Ou", Key::Char('5')},
      {"\033Ov", Key::Char('6')},          {"\033Ow", Key::Char('7')}, {"\033Ox", Key::Char('8')},
      {"\033Oy", Key::Char('9')},          {"\033On", Key::Char('.')}, {"\033Ok", Key::Char('+')},
      {"\033Om", Key::Char('-')},          {"\033Oj", Key::Char('*')}, {"\033Oo", Key::Char('/')},
      {"\033OM", Key::Of(KeyKind::Enter)},
  };
  for (const char* term : kTermTypes) {
    TermFor setTerm(term);
    PseudoTerminal pty;
    ASSERT_NE(pty.terminal, nullptr);
    std::unique_ptr<CursesSession> session = CursesSession::Start(pty.terminal, pty.terminal);
    ASSERT_NE(session, nullptr) << term;
    CursesKeySource keys(*session, fileno(pty.terminal));
    for (const Case& c : cases) {
      pty.Type(c.sequence);
      EXPECT_EQ(keys.NextKey(), c.key) << term << ": ESC " << c.sequence + 1;
    }
    session->End();
    pty.Received();
  }
}

TEST(KeyForTypedCharacter, EditingControlsAndAliases) {
  struct Case {
    char32_t ch;
    KeyKind kind;
  };
  const Case cases[] = {
      {U'\r', KeyKind::Enter},        {U'\n', KeyKind::Enter},
      {0x03, KeyKind::Break},         {0x08, KeyKind::Backspace},
      {0x7F, KeyKind::Backspace},     {0x1B, KeyKind::EraseAll},
      {0x15, KeyKind::EraseAll},      {U'\t', KeyKind::Tab},
      {0x02, KeyKind::WordLeft},      {0x06, KeyKind::WordRight},
      {0x0B, KeyKind::Home},          {0x0E, KeyKind::End},
      {0x05, KeyKind::EraseToEnd},    {0x12, KeyKind::ToggleInsert},
      {0x00, KeyKind::Ignored},       {0x1A, KeyKind::Ignored},
      {0x07, KeyKind::Ignored},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyForTypedCharacter(c.ch), Key::Of(c.kind)) << "character " << unsigned(c.ch);
}

// A typed or pasted character can only become a printable byte, so no key
// puts a Ctrl-Z or a CR into a file.
TEST(KeyForTypedCharacter, CharactersBecomeTheirCp437Bytes) {
  struct Case {
    char32_t ch;
    Key key;
  };
  const Case cases[] = {
      {U'a', Key::Char('a')},
      {U' ', Key::Char(0x20)},
      {U'é', Key::Char(0x82)},
      {U'═', Key::Char(0xCD)},
      {U'\u00A0', Key::Char(0xFF)},
      {U'⌂', Key::Char(0x7F)},
      {U'→', Key::Of(KeyKind::Rejected)},  // the glyph of Ctrl-Z
      {U'♪', Key::Of(KeyKind::Rejected)},  // the glyph of CR
      {U'☺', Key::Of(KeyKind::Rejected)},
      {U'€', Key::Of(KeyKind::Rejected)},
      {0x85, Key::Of(KeyKind::Rejected)},  // a C1 control
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyForTypedCharacter(c.ch), c.key) << "character " << unsigned(c.ch);
}

}  // namespace
}  // namespace taglis
