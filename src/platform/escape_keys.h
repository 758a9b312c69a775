#ifndef TAGLIS_PLATFORM_ESCAPE_KEYS_H_
#define TAGLIS_PLATFORM_ESCAPE_KEYS_H_

#include <string>

#include "platform/keys.h"

namespace taglis {

// One escape sequence a terminal sends for a key, and the key it stands for.
struct EscapeForm {
  const char* sequence;  // with its leading ESC
  Key key;
};

// Every form known whatever the terminfo entry says: Home, End, Ins and Del
// as xterm, rxvt, the Linux console, PuTTY and tmux send them; Ctrl-Left,
// Ctrl-Right and Ctrl-End in the xterm form; and the numeric keypad in
// application keypad mode (ESC O p .. ESC O y are the digits 0 to 9, then
// ".", "+", "-", "*", "/" and Enter).
const EscapeForm* EscapeForms(std::size_t* count);

// The key for an escape sequence given without its ESC ("[1~", "Op"): one
// of the forms, or Ignored for any other sequence.
Key KeyForEscapeSequence(const std::string& afterEsc);

// Whether `c`, the byte after "ESC [" or "ESC O" and after any parameter
// bytes, ends the sequence.
inline bool EndsEscapeSequence(char32_t c) { return c >= 0x40 && c <= 0x7E; }

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_ESCAPE_KEYS_H_
