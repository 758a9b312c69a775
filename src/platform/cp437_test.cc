/*
 * Compares the glyph table with glibc's CP437 for the upper half and with fixed lists elsewhere,
 * then checks the reverse lookup and the visible form of text. Several tests walk through every
 * byte value, so a single wrong table entry is reported with its byte.
 */
#include "platform/cp437.h"

#include <iconv.h>
#include <locale.h>
#include <wchar.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/plain_text.h"

namespace taglis {
namespace {

// glibc's own CP437 table for one byte, as a code point.
char32_t IconvGlyph(std::uint8_t byte) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would fill the
  // four-byte buffer before the character.
  iconv_t cd = iconv_open("UTF-32LE", "CP437");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char in[1] = {static_cast<char>(byte)};
  unsigned char out[4] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t inLeft = 1, outLeft = 4;
  std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << "byte " << int(byte);
  // Puts the little-endian bytes together: C7 00 00 00 becomes U+00C7.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

TEST(Cp437, UpperHalfAgreesWithIconv) {
  for (int b = 0x80; b <= 0xFF; ++b)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), IconvGlyph(static_cast<std::uint8_t>(b)))
        << "byte " << b;
}

TEST(Cp437, AsciiIsItself) {
  for (int b = 0x20; b < 0x7F; ++b)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
}

TEST(Cp437, ControlRangeShowsPictureGlyphs) {
  const char32_t expected[] = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
  for (int b = 0; b < 0x20; ++b)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(b)), expected[b]) << "byte " << b;
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'⌂');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
}

TEST(Cp437, NoByteShowsAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t g = Cp437ToUnicode(static_cast<std::uint8_t>(b));
    // The upper range covers 0x7F and the C1 controls; the no-break space at 0xA0 just passes.
    EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << "byte " << b;
  }
}

// Every glyph must take exactly one terminal cell, or the 80 columns shift.
TEST(Cp437, EveryGlyphIsOneCellWide) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0));
  // wcwidth follows the thread's locale and needs a UTF-8 one for these glyphs. The old locale is
  // put back before the new one is freed, since a locale in use must not be freed.
  locale_t old = uselocale(utf8);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b)))), 1)
        << "byte " << b;
  uselocale(old);
  freelocale(utf8);
}

TEST(Cp437, ReverseLookup) {
  // Starts at 1 because 0x00 and 0x20 both show a blank, and the lookup gives 0x20. The round trip
  // also proves that no two of the other bytes share a glyph.
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(b))), b) << "byte " << b;
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);  // never the 0x00 cell
  EXPECT_EQ(UnicodeToCp437(U'♪'), 0x0D);
  EXPECT_EQ(UnicodeToCp437(U'→'), 0x1A);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
  // Byte 0x0D shows a note, so the carriage return itself is no glyph and has no byte.
  EXPECT_EQ(UnicodeToCp437(U'\r'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(U'\x1B'), std::nullopt);
}

// CP437 text: every byte but the controls is a glyph, 0x80-0x9F letters.
TEST(Cp437Test, Cp437ToVisibleUtf8ShowsLettersAndControlsAsHex) {
  EXPECT_EQ(Cp437ToVisibleUtf8("caf\x82 \x9B \x80\x81"), "café ¢ Çü");
  // Once the escape byte is spelled out, the rest of the clear-screen sequence is ordinary text.
  EXPECT_EQ(Cp437ToVisibleUtf8("a\r\n\x1B[2J\x7F"), "a\\x0D\\x0A\\x1B[2J\\x7F");
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string shown = Cp437ToVisibleUtf8(one);
    EXPECT_EQ(WithControlBytesVisible(shown), shown) << "byte " << b << " gives text a terminal acts on";
  }
}

}  // namespace
}  // namespace taglis
