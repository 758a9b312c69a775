#include "platform/escape_keys.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

TEST(KeyForEscapeSequence, EveryCommonFormOfTheEditingKeysAndTheKeypad) {
  struct Case {
    const char* afterEsc;
    Key key;
  };
  const Key home = Key::Of(KeyKind::Home), end = Key::Of(KeyKind::End);
  const Case cases[] = {
      {"[1~", home}, {"[7~", home}, {"[H", home}, {"OH", home},
      {"[4~", end},  {"[8~", end},  {"[F", end},  {"OF", end},
      {"[2~", Key::Of(KeyKind::ToggleInsert)},
      {"[3~", Key::Of(KeyKind::Delete)},
      {"[1;5D", Key::Of(KeyKind::WordLeft)},
      {"[1;5C", Key::Of(KeyKind::WordRight)},
      {"[1;5F", Key::Of(KeyKind::EraseToEnd)},
      {"Op", Key::Char('0')}, {"Oq", Key::Char('1')}, {"Or", Key::Char('2')}, {"Os", Key::Char('3')},
      {"Ot", Key::Char('4')}, {"Ou", Key::Char('5')}, {"Ov", Key::Char('6')}, {"Ow", Key::Char('7')},
      {"Ox", Key::Char('8')}, {"Oy", Key::Char('9')},
      {"On", Key::Char('.')}, {"Ok", Key::Char('+')}, {"Om", Key::Char('-')}, {"Oj", Key::Char('*')},
      {"Oo", Key::Char('/')}, {"OM", Key::Of(KeyKind::Enter)},
      // Anything else is dropped whole, never typed as text.
      {"[1;5A", Key::Of(KeyKind::Ignored)}, {"[5~", Key::Of(KeyKind::Ignored)},
      {"[", Key::Of(KeyKind::Ignored)},     {"Oz", Key::Of(KeyKind::Ignored)},
      {"", Key::Of(KeyKind::Ignored)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KeyForEscapeSequence(c.afterEsc), c.key) << "ESC " << c.afterEsc;
}

// Each form is a whole sequence: "ESC [" or "ESC O", parameter bytes, one
// final byte; so the curses key source reads exactly one form to its end.
TEST(KeyForEscapeSequence, EveryFormEndsAtItsFinalByte) {
  std::size_t count = 0;
  const EscapeForm* forms = EscapeForms(&count);
  ASSERT_GT(count, 0u);
  for (std::size_t i = 0; i < count; ++i) {
    std::string form = forms[i].sequence;
    ASSERT_GE(form.size(), 3u) << form;
    EXPECT_EQ(form[0], '\033');
    EXPECT_TRUE(form[1] == '[' || form[1] == 'O') << form;
    for (std::size_t j = 2; j + 1 < form.size(); ++j) EXPECT_FALSE(EndsEscapeSequence(form[j])) << form;
    EXPECT_TRUE(EndsEscapeSequence(form.back())) << form;
  }
}

}  // namespace
}  // namespace taglis
