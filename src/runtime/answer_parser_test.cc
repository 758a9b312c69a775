/*
 * Runs both answer parsers over tables of literal answers and compares status and value with the
 * expected ones. A failure prints the answer in brackets, so that leading and trailing blanks can
 * be seen.
 */
#include "runtime/answer_parser.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

// An unclosed quote keeps its trailing blanks, while unquoted text loses them; a comma is accepted
// only when a quote opened the value.
TEST(AnswerParserTest, TextAnswers) {
  struct Case {
    const char* answer;
    bool accepted;
    // Not compared when accepted is false.
    const char* value;
  } cases[] = {
      {"  abc  ", true, "abc"},
      {"A,B", false, ""},
      {"\"A,B\"", true, "A,B"},
      {"", true, ""},
      {"    ", true, ""},
      {"Mixed Case words", true, "Mixed Case words"},
      {"  \"  keep blanks \"  ", true, "  keep blanks "},
      {"\"no closing quote, here ", true, "no closing quote, here "},
      {"\"A\"B", false, ""},
      {"\"A\",", false, ""},
      {"\"\"", true, ""},
      {"abc,", false, ""},
      {",", false, ""},
      {"say \"hi\"", true, "say \"hi\""},  // a quote not at the start is plain text
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = ParseTextAnswer(c.answer);
    // A mismatch here ends the whole test, so the cases after it do not run.
    ASSERT_EQ(got.has_value(), c.accepted) << "[" << c.answer << "]";
    if (got) {
      EXPECT_EQ(*got, c.value) << "[" << c.answer << "]";
    }
  }
}

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. &HFFFF counts as 65535, not as -1,
// and so overflows.
TEST(AnswerParserTest, IntegerAnswers) {
  using S = IntegerAnswerStatus;
  struct Case {
    const char* answer;
    S status;
    int value;
  } cases[] = {
      {"", S::Accepted, 0},           {"   ", S::Accepted, 0},
      {"  46  ", S::Accepted, 46},    {"2.5", S::Accepted, 2},
      {"3.5", S::Accepted, 4},        {"-2.5", S::Accepted, -2},
      {"1E2", S::Accepted, 100},      {"1.5D1", S::Accepted, 15},
      {"+7", S::Accepted, 7},         {"-32768", S::Accepted, -32768},
      {"32767", S::Accepted, 32767},  {"&H1F", S::Accepted, 31},
      {"&h7fff", S::Accepted, 32767}, {"&O17", S::Accepted, 15},
      {"&17", S::Accepted, 15},       {"12abc", S::Refused, 0},
      {"abc", S::Refused, 0},         {"1 2", S::Refused, 0},
      {"-", S::Refused, 0},           {"&H", S::Refused, 0},
      {"&8", S::Refused, 0},          {"40000", S::Overflow, 0},
      {"32767.5", S::Overflow, 0},    {"-32769", S::Overflow, 0},
      {"&HFFFF", S::Overflow, 0},     {"40000x", S::Refused, 0},  // refused for the letter before any overflow
  };
  for (const Case& c : cases) {
    IntegerAnswer got = ParseIntegerAnswer(c.answer);
    EXPECT_EQ(got.status, c.status) << "[" << c.answer << "]";
    // Compared for refused and overflowing answers too, whose value must be 0.
    EXPECT_EQ(got.value, c.value) << "[" << c.answer << "]";
  }
}

}  // namespace
}  // namespace taglis
