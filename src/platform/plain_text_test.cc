#include "platform/plain_text.h"

#include <gtest/gtest.h>

#include <string>

namespace taglis {
namespace {

// Text meant as UTF-8 keeps its letters; whatever a terminal would act on,
// or could not decode, is shown byte by byte.
TEST(PlainTextTest, WithControlBytesVisibleLeavesWellFormedPrintableUtf8Only) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain /srv/rbbs/master.lst", "plain /srv/rbbs/master.lst"},
      {"caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x86\x90 \xF0\x9F\x98\x80"},
      {"a\nb\tc\x7F", "a\\x0Ab\\x09c\\x7F"},
      {"\x1B]0;T\x07", "\\x1B]0;T\\x07"},
      {"\x9B" "2J", "\\x9B2J"},                              // C1 raw
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},                     // C1 in UTF-8
      {"\xC2\xA0", "\xC2\xA0"},                              // U+00A0, past the C1 block
      {"\xC0\xAF \xED\xA0\x80 \xC3", "\\xC0\\xAF \\xED\\xA0\\x80 \\xC3"},  // overlong, surrogate, cut short
      {"\x82", "\\x82"},                                     // a CP437 letter is no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(WithControlBytesVisible(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace taglis
