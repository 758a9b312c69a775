#ifndef TAGLIS_PLATFORM_CP437_H_
#define TAGLIS_PLATFORM_CP437_H_

#include <cstdint>
#include <optional>
#include <string>

namespace taglis {

// The glyph a CP437 byte shows on the IBM PC text screen, as a Unicode code
// point. Bytes below 0x20 and 0x7F give their picture glyphs (☺ ♪ → ⌂ ...),
// never a control character; 0x00 gives a blank and 0xFF a no-break space.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte whose glyph is `ch`, or none. U+0020 gives 0x20 (not 0x00).
std::optional<std::uint8_t> UnicodeToCp437(char32_t ch);

// The bytes as the glyphs they show, in UTF-8: the form of a text for a
// terminal, which no control byte then reaches.
std::string Cp437ToUtf8(const std::string& bytes);

// The bytes as text for a log, a check's report or stderr, in UTF-8: a
// control byte (0x00-0x1F, 0x7F) as \xNN, so that a line stays one line and
// reads as written, every other byte as its glyph. 0x80-0x9F are letters in
// CP437 (Ç ü é ...) and come out as those letters, never as C1 controls: no
// byte of the result is one a terminal acts on.
std::string Cp437ToVisibleUtf8(const std::string& bytes);

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_CP437_H_
