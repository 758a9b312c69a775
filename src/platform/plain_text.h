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

// A text whose bytes are meant as UTF-8 (a Linux path, a word of the command
// line, a system's message), made fit for a UTF-8 terminal or file: C0
// controls, DEL, C1 controls (U+0080-U+009F, C2 80-C2 9F) and every byte
// that is no part of well-formed UTF-8 (a lone 0x9B, which an 8-bit terminal
// takes as CSI) are written as \xNN, byte by byte; the rest passes as it is.
// The result is well-formed UTF-8 that no terminal acts on.
std::string WithControlBytesVisible(const std::string& text);

// The \xNN form of one byte.
std::string VisibleByte(unsigned char byte);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_PLAIN_TEXT_H_
