#ifndef TAGLIS_PLATFORM_PLAIN_TEXT_H_
#define TAGLIS_PLATFORM_PLAIN_TEXT_H_

#include <string>

namespace taglis {

// Upper-casing as the program does it everywhere: a to z become A to Z and
// every other byte (CP437's accented letters included) stays as it is.
inline char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = UpperCase(c);
  return text;
}

// The text without the blanks that fill it out at its end (a 12-column name
// field, a description field).
inline std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The text with every control byte (0x00-0x1F, 0x7F) written as \xNN, so
// that it can go to a terminal as it is.
std::string WithControlBytesVisible(const std::string& text);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_PLAIN_TEXT_H_
