/*
 * Reads a number from the front of a text, reporting how many bytes it took, and narrows a double
 * to 16 bits. ScanNumber takes the sign, then either hands the index behind an & prefix to
 * ScanRadix or collects a decimal spelling for strtod. Lengths count from the start of the text,
 * sign and prefix included.
 */
#include "runtime/basic_number.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace taglis {

namespace {

bool IsDigitOfBase(char c, int base) {
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  if (base == 8) return c >= '0' && c <= '7';
  return c >= '0' && c <= '9';
}

// Expects a character that IsDigitOfBase has accepted; 'f' gives 70 - 65 + 10 = 15.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
}

// "&H1F" arrives with start 2 and gives 1 * 16 + 15 = 31, length 4. Summing in a double keeps long
// digit runs from wrapping around.
ScannedNumber ScanRadix(std::string_view text, std::size_t start, int base, double sign) {
  ScannedNumber n;
  std::size_t i = start;
  double value = 0;
  while (i < text.size() && IsDigitOfBase(text[i], base)) {
    value = value * base + DigitValue(text[i]);
    ++i;
  }
  if (i == start) return n;  // "&H" with no digit is no number
  n.found = true;
  n.value = sign * value;
  n.length = i;
  return n;
}

}  // namespace

ScannedNumber ScanNumber(std::string_view text, bool allowHexOctal) {
  ScannedNumber n;
  std::size_t i = 0;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    sign = text[i] == '-' ? -1 : 1;
    ++i;
  }
  if (allowHexOctal && i < text.size() && text[i] == '&') {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == 'H' || text[j] == 'h')) return ScanRadix(text, j + 1, 16, sign);
    if (j < text.size() && (text[j] == 'O' || text[j] == 'o')) return ScanRadix(text, j + 1, 8, sign);
    return ScanRadix(text, j, 8, sign);
  }
  // Decimal: digits, an optional point and fraction, an optional exponent.
  std::string plain;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    plain += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    plain += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      plain += text[i++];
      ++digits;
    }
  }
  // A lone sign or point is no number, while "5." and ".5" both pass.
  if (digits == 0) return n;
  if (i < text.size() && std::strchr("EeDd", text[i]) != nullptr) {
    std::size_t j = i + 1;
    // strtod does not know the exponent letter D, so "1D2" is passed on as "1e2".
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exponent += text[j++];
    std::size_t expStart = j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) exponent += text[j++];
    // "1E" with no exponent digits still takes the letter: it is part of the number.
    if (j == expStart) exponent += '0';
    plain += exponent;
    i = j;
  }
  n.found = true;
  n.value = sign * std::strtod(plain.c_str(), nullptr);
  n.length = i;
  return n;
}

std::optional<std::int16_t> RoundToInteger16(double value) {
  // NaN would pass both range comparisons below and reach the cast.
  if (!std::isfinite(value)) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default rounding mode takes halves to even
  // Tested after rounding: 32767.4 is accepted as 32767, but 32767.5 becomes 32768 and is refused.
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

}  // namespace taglis
