#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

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
