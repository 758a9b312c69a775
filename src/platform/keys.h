#ifndef TAGLIS_PLATFORM_KEYS_H_
#define TAGLIS_PLATFORM_KEYS_H_

#include <cstdint>

namespace taglis {

// One key as the line editor sees it. Key sources translate their own codes
// (ncurses key codes, stdin bytes, a test script) into these.
enum class KeyKind {
  Char,         // a printable CP437 byte (0x20..0xFF), in `byte`
  Enter,
  Backspace,
  Delete,
  Left,
  Right,
  WordLeft,     // Ctrl-Left, Ctrl-B
  WordRight,    // Ctrl-Right, Ctrl-F
  Home,         // Home, Ctrl-K
  End,          // End, Ctrl-N
  EraseToEnd,   // Ctrl-End, Ctrl-E
  EraseAll,     // Esc, Ctrl-U
  ToggleInsert, // Ins, Ctrl-R
  Tab,
  Break,        // Ctrl-C, Ctrl-Break
  Rejected,     // a key that only sounds the bell
  Ignored,      // a key that does nothing
  EndOfInput,   // redirected input is exhausted
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  std::uint8_t byte = 0;

  static Key Char(std::uint8_t b) { return Key{KeyKind::Char, b}; }
  static Key Of(KeyKind k) { return Key{k, 0}; }
  bool operator==(const Key&) const = default;
};

// Where keys come from. NextKey blocks until a key is there; it may throw
// StopSignal when a stop signal arrived while it waited.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual Key NextKey() = 0;
  // Drops every key typed so far and not yet read.
  virtual void DiscardPending() = 0;
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_KEYS_H_
