#ifndef TAGLIS_RUNTIME_NUMBER_TEXT_H_
#define TAGLIS_RUNTIME_NUMBER_TEXT_H_

#include <string>
#include <utility>

namespace taglis {

// How a number becomes text on the screen and in files: a sign character
// (blank for zero and positive values, "-" for negative ones), the digits,
// and one trailing blank.
std::string NumberText(long long value);
// Doubles: rounded to 16 significant digits, trailing fraction zeros dropped,
// no zero before the point of a value below 1, plain digits while there are at
// most 16 before the point, otherwise d.dddD+nn.
std::string NumberText(double value);

// One item of PrintText or WriteLine: a text, written as it is, or a number,
// written as its NumberText.
struct Item {
  enum class Kind { Text, Integer, Real };
  Kind kind;
  std::string text;
  long long integer = 0;
  double real = 0;

  Item(std::string t) : kind(Kind::Text), text(std::move(t)) {}
  Item(const char* t) : kind(Kind::Text), text(t) {}
  Item(int v) : kind(Kind::Integer), integer(v) {}
  Item(long long v) : kind(Kind::Integer), integer(v) {}
  Item(double v) : kind(Kind::Real), real(v) {}
};

std::string ItemText(const Item& item);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_NUMBER_TEXT_H_
