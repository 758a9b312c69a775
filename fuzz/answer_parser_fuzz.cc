// Both answer parsers over any typed answer, with the properties a BASIC
// INPUT answer has.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/answer_parser.h"
#include "fuzz_check.h"

namespace taglis {
namespace {

void CheckTextAnswer(const std::string& answer) {
  std::optional<std::string> value = ParseTextAnswer(answer);
  std::size_t start = answer.find_first_not_of(' ');
  bool quoted = start != std::string::npos && answer[start] == '"';
  if (!value) {
    // Refused: a comma outside quotes, or more than blanks after them.
    FUZZ_CHECK(answer.find(',') != std::string::npos || quoted);
    return;
  }
  FUZZ_CHECK(value->size() <= answer.size());
  FUZZ_CHECK(answer.find(*value) != std::string::npos);
  if (quoted) {
    FUZZ_CHECK(value->find('"') == std::string::npos);
  } else {
    FUZZ_CHECK(value->find(',') == std::string::npos);
    FUZZ_CHECK(value->empty() || (value->front() != ' ' && value->back() != ' '));
  }
  // Quoting any text without a quote gives it back as it stands.
  if (value->find('"') == std::string::npos) {
    std::optional<std::string> again = ParseTextAnswer("  \"" + *value + "\" ");
    FUZZ_CHECK(again && *again == *value);
  }
}

void CheckIntegerAnswer(const std::string& answer) {
  IntegerAnswer parsed = ParseIntegerAnswer(answer);
  FUZZ_CHECK(parsed.status == IntegerAnswerStatus::Accepted ||
             parsed.status == IntegerAnswerStatus::Refused ||
             parsed.status == IntegerAnswerStatus::Overflow);
  if (parsed.status != IntegerAnswerStatus::Accepted) FUZZ_CHECK(parsed.value == 0);
  if (answer.find_first_not_of(' ') == std::string::npos)
    FUZZ_CHECK((parsed == IntegerAnswer{IntegerAnswerStatus::Accepted, 0}));
  // An accepted value, written in decimal between blanks, reads back the same.
  if (parsed.status == IntegerAnswerStatus::Accepted) {
    IntegerAnswer again = ParseIntegerAnswer(" " + std::to_string(parsed.value) + "  ");
    FUZZ_CHECK((again == IntegerAnswer{IntegerAnswerStatus::Accepted, parsed.value}));
  }
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string answer(reinterpret_cast<const char*>(data), size);
  taglis::CheckTextAnswer(answer);
  taglis::CheckIntegerAnswer(answer);
  return 0;
}
