#ifndef TAGLIS_DRIVER_UPPER_CASE_H_
#define TAGLIS_DRIVER_UPPER_CASE_H_

#include <string>

namespace taglis {

// Upper-casing as the program does it everywhere: a to z become A to Z and
// every other byte (CP437's accented letters included) stays as it is.
inline char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCase(std::string text) {
  for (char& c : text) c = UpperCase(c);
  return text;
}

}  // namespace taglis

#endif  // TAGLIS_DRIVER_UPPER_CASE_H_
