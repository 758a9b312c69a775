#ifndef TAGLIS_RUNTIME_ANSWER_PARSER_H_
#define TAGLIS_RUNTIME_ANSWER_PARSER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace taglis {

// A text answer: leading blanks skipped; a quoted value runs to the next
// double quote (or the end), an unquoted one to the first comma (or the end)
// less its trailing blanks; only blanks may follow. Nothing when refused.
std::optional<std::string> ParseTextAnswer(std::string_view answer);

enum class IntegerAnswerStatus {
  Accepted,
  Refused,   // not a number, or something other than blanks after it
  Overflow,  // a number outside -32768..32767
};

struct IntegerAnswer {
  IntegerAnswerStatus status = IntegerAnswerStatus::Refused;
  std::int16_t value = 0;
  bool operator==(const IntegerAnswer&) const = default;
};

// An integer answer: a decimal number (fraction and exponent allowed,
// rounded halves to even), &H hexadecimal or &O / & octal, between blanks.
// An empty or blank answer gives 0.
IntegerAnswer ParseIntegerAnswer(std::string_view answer);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_ANSWER_PARSER_H_
