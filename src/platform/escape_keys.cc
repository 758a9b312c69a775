#include "platform/escape_keys.h"

// Implementation details: terminals disagree on the sequences of the editing
// keys, and a terminfo entry names only one form of each; the table holds all
// the common ones, so that a key works however the terminal was set up. The
// keypad forms are those of application keypad mode, which the terminal
// session switches on, so that a digit typed on the keypad is a digit.

#include <cstring>

namespace taglis {

namespace {

Key Of(KeyKind kind) { return Key::Of(kind); }

const EscapeForm kForms[] = {
    {"\033[1~", Of(KeyKind::Home)},   {"\033[7~", Of(KeyKind::Home)},
    {"\033[H", Of(KeyKind::Home)},    {"\033OH", Of(KeyKind::Home)},
    {"\033[4~", Of(KeyKind::End)},    {"\033[8~", Of(KeyKind::End)},
    {"\033[F", Of(KeyKind::End)},     {"\033OF", Of(KeyKind::End)},
    {"\033[2~", Of(KeyKind::ToggleInsert)},
    {"\033[3~", Of(KeyKind::Delete)},
    {"\033[1;5D", Of(KeyKind::WordLeft)},
    {"\033[1;5C", Of(KeyKind::WordRight)},
    {"\033[1;5F", Of(KeyKind::EraseToEnd)},
    {"\033Op", Key::Char('0')},       {"\033Oq", Key::Char('1')},
    {"\033Or", Key::Char('2')},       {"\033Os", Key::Char('3')},
    {"\033Ot", Key::Char('4')},       {"\033Ou", Key::Char('5')},
    {"\033Ov", Key::Char('6')},       {"\033Ow", Key::Char('7')},
    {"\033Ox", Key::Char('8')},       {"\033Oy", Key::Char('9')},
    {"\033On", Key::Char('.')},       {"\033Ok", Key::Char('+')},
    {"\033Om", Key::Char('-')},       {"\033Oj", Key::Char('*')},
    {"\033Oo", Key::Char('/')},       {"\033OM", Of(KeyKind::Enter)},
};

}  // namespace

const EscapeForm* EscapeForms(std::size_t* count) {
  *count = sizeof kForms / sizeof kForms[0];
  return kForms;
}

Key KeyForEscapeSequence(const std::string& afterEsc) {
  for (const EscapeForm& form : kForms)
    if (afterEsc == form.sequence + 1) return form.key;
  return Key::Of(KeyKind::Ignored);
}

}  // namespace taglis
