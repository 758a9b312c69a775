/*
 * Reads one typed answer as text or as a 16-bit integer: both parsers step over leading spaces,
 * take a single value and refuse leftovers behind it.
 */
#include "runtime/answer_parser.h"

#include "runtime/basic_number.h"

namespace taglis {

namespace {

// Only the space counts as blank, a tab does not; returns text.size() when nothing else follows.
std::size_t SkipBlanks(std::string_view text, std::size_t i) {
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

bool OnlyBlanksFrom(std::string_view text, std::size_t i) { return SkipBlanks(text, i) == text.size(); }

}  // namespace

std::optional<std::string> ParseTextAnswer(std::string_view answer) {
  std::size_t start = SkipBlanks(answer, 0);
  if (start < answer.size() && answer[start] == '"') {
    std::size_t close = answer.find('"', start + 1);
    if (close == std::string_view::npos) return std::string(answer.substr(start + 1));
    if (!OnlyBlanksFrom(answer, close + 1)) return std::nullopt;
    return std::string(answer.substr(start + 1, close - start - 1));
  }
  std::size_t comma = answer.find(',', start);
  if (comma != std::string_view::npos) return std::nullopt;  // a comma only inside quotes
  std::string value(answer.substr(start));
  // For an empty value find_last_not_of gives npos, and npos + 1 wraps to 0, a valid erase
  // position.
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

IntegerAnswer ParseIntegerAnswer(std::string_view answer) {
  std::size_t start = SkipBlanks(answer, 0);
  if (start == answer.size()) return {IntegerAnswerStatus::Accepted, 0};
  ScannedNumber number = ScanNumber(answer.substr(start), /*allowHexOctal=*/true);
  // Trailing text is checked before the range, so 40000x is Refused rather than Overflow.
  if (!number.found || !OnlyBlanksFrom(answer, start + number.length)) {
    return {IntegerAnswerStatus::Refused, 0};
  }
  // Rounding comes before the range check: 32767.5 becomes 32768 and overflows.
  std::optional<std::int16_t> value = RoundToInteger16(number.value);
  if (!value) return {IntegerAnswerStatus::Overflow, 0};
  return {IntegerAnswerStatus::Accepted, *value};
}

}  // namespace taglis
