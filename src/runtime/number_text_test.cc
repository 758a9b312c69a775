/*
 * Checks the exact text, sign place and trailing blank included, that NumberText gives for
 * integers and doubles, then that ItemText leaves texts alone and sends numbers through
 * NumberText.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace taglis {
namespace {

TEST(NumberTextTest, Integers) {
  struct Case {
    long long value;
    const char* text;
  } cases[] = {
      {40, " 40 "},       {-7, "-7 "},         {0, " 0 "},
      {32767, " 32767 "}, {-32768, "-32768 "}, {LLONG_MIN, "-9223372036854775808 "},
  };
  // The field's type picks the overload: long long here, double in the next test.
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

// The layout follows the decimal exponent: 1e16 has exponent 16 and takes the D form. Below 1,
// zeros after the point count too: .001 needs 2 + 1 places and stays plain, 1.5e-20 would need 19
// + 2, over 16.
TEST(NumberTextTest, Doubles) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.0, " 0 "},
      {-0.0, " 0 "},
      {12345.0, " 12345 "},
      {4294967295.0, " 4294967295 "},
      {0.5, " .5 "},
      {-0.25, "-.25 "},
      {123.456, " 123.456 "},
      {-7.0, "-7 "},
      {1.0 / 3.0, " .3333333333333333 "},
      {1.0 / 6.0, " .1666666666666667 "},          // the 17th digit rounds up
      {1234567890123456.5, " 1234567890123457 "},  // a dropped 5 rounds up, not to even
      {1234567890123454.5, " 1234567890123455 "},
      {123456789012345.25, " 123456789012345.3 "},
      {1234567890123456.0, " 1234567890123456 "},  // 16 integer digits stay plain
      {1e16, " 1D+16 "},
      {1e17, " 1D+17 "},
      {-1e17, "-1D+17 "},
      {1234567890123456789.0, " 1.234567890123457D+18 "},
      {99999999999999999.0, " 1D+17 "},  // rounds up to 17 digits
      {1e100, " 1D+100 "},
      {0.001, " .001 "},
      {1.5e-20, " 1.5D-20 "},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberTextTest, Items) {
  EXPECT_EQ(ItemText(Item("abc")), "abc");
  EXPECT_EQ(ItemText(Item(std::string(" x "))), " x ");
  // An int has its own Item constructor; without it, the long long and double ones would be
  // equally good matches and the call ambiguous.
  EXPECT_EQ(ItemText(Item(40)), " 40 ");
  EXPECT_EQ(ItemText(Item(12345.0)), " 12345 ");
}

}  // namespace
}  // namespace taglis
