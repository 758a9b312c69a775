#include "runtime/number_text.h"

// Implementation details: a double is first written with printf's "%e" at
// enough precision to give its exact decimal digits (printf alone would round
// a dropped 5 to even), cut to 16 significant digits, rounding up on a
// dropped digit of 5 or more; the digits and the exponent are then laid out
// again in the program's own notation (no zero before the point, no trailing
// fraction zeros, "D" for the exponent form). Every text is built by
// appending onto a string it owns: g++ 12 at -O2 warns falsely (-Wrestrict)
// about a literal put in front of a temporary string ("x" + std::string).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace taglis {

namespace {

constexpr int kSignificantDigits = 16;
constexpr int kExactDigits = 770;  // digits after the point in printf's output

std::string ExponentForm(const std::string& digits, int exponent) {
  std::string text(1, digits[0]);
  if (digits.size() > 1) {
    text += '.';
    text.append(digits, 1);
  }
  char exponentText[16];
  std::snprintf(exponentText, sizeof exponentText, "D%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return text + exponentText;
}

}  // namespace

std::string NumberText(long long value) {
  // Built from the unsigned magnitude so that the most negative value works too.
  const unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

std::string NumberText(double value) {
  const std::string sign = value < 0 ? "-" : " ";
  double magnitude = std::fabs(value);
  if (magnitude == 0) return " 0 ";
  if (!std::isfinite(magnitude)) return sign + (std::isnan(magnitude) ? "NaN" : "Inf") + " ";

  // A double's exact decimal expansion has at most 767 significant digits.
  char scientific[800];
  std::snprintf(scientific, sizeof scientific, "%.*e", kExactDigits, magnitude);
  // "d.ddd...de+XX"
  std::string digits(1, scientific[0]);
  const char* p = scientific + 2;
  while (*p >= '0' && *p <= '9') digits += *p++;
  int exponent = std::atoi(p + 1);  // p points at 'e'
  const bool roundsUp = digits[kSignificantDigits] >= '5';
  digits.erase(kSignificantDigits);
  if (roundsUp) {
    std::size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(0, 1, '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  std::size_t lastNonZero = digits.find_last_not_of('0');
  digits.erase(lastNonZero + 1);

  std::string body;
  if (exponent >= kSignificantDigits) {
    body = ExponentForm(digits, exponent);
  } else if (exponent >= 0) {
    std::size_t integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      body = digits + std::string(integerDigits - digits.size(), '0');
    } else {
      body = digits.substr(0, integerDigits) + "." + digits.substr(integerDigits);
    }
  } else {
    std::size_t leadingZeros = static_cast<std::size_t>(-exponent - 1);
    // Plain while the fraction stays within the 16 digits; tinier values
    // take the exponent form.
    if (leadingZeros + digits.size() <= kSignificantDigits) {
      body.assign(1, '.');
      body.append(leadingZeros, '0');
      body += digits;
    } else {
      body = ExponentForm(digits, exponent);
    }
  }
  return sign + body + " ";
}

std::string ItemText(const Item& item) {
  switch (item.kind) {
    case Item::Kind::Text: return item.text;
    case Item::Kind::Integer: return NumberText(item.integer);
    case Item::Kind::Real: return NumberText(item.real);
  }
  return item.text;
}

}  // namespace taglis
