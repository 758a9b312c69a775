#ifndef TAGLIS_RUNTIME_BASIC_NUMBER_H_
#define TAGLIS_RUNTIME_BASIC_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace taglis {

// A number at the start of a text: an optional sign, decimal digits with an
// optional fraction and an exponent (E or D), or, when allowed, &H and
// hexadecimal digits, &O or & and octal digits.
struct ScannedNumber {
  bool found = false;
  double value = 0;
  std::size_t length = 0;  // bytes taken
};
ScannedNumber ScanNumber(std::string_view text, bool allowHexOctal);

// Rounds to the nearest whole number, halves to the even one; nothing when
// the result lies outside -32768..32767.
std::optional<std::int16_t> RoundToInteger16(double value);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_BASIC_NUMBER_H_
