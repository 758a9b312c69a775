// Implementation details: glibc's iconv maps the bytes below 0x20 and 0x7F
// of CP437 to control codes, and a terminal would act on those, so the
// screen needs a table of its own with the picture glyphs the PC shows.

#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/plain_text.h"

namespace taglis {

namespace {

constexpr char32_t kGlyphs[256] = {
    // 0x00-0x1F: the picture glyphs of the control range
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',
    U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',
    U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    // 0x20-0x7F: ASCII, and the house at 0x7F
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'',
    U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',
    U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',
    U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',
    U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',
    U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',
    U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    // 0x80-0xFF
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',
    U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',
    U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',
    U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',
    U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',
    U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',
    U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',
    U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',
    U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\u00A0',
};

using ReverseEntry = std::pair<char32_t, std::uint8_t>;

// Sorted by code point; 0x00 is left out so that a typed blank is 0x20.
std::array<ReverseEntry, 255> BuildReverse() {
  std::array<ReverseEntry, 255> table{};
  for (int b = 1; b < 256; ++b)
    table[b - 1] = {kGlyphs[b], static_cast<std::uint8_t>(b)};
  std::sort(table.begin(), table.end());
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t byte) { return kGlyphs[byte]; }

std::optional<std::uint8_t> UnicodeToCp437(char32_t ch) {
  static const std::array<ReverseEntry, 255> reverse = BuildReverse();
  auto it = std::lower_bound(reverse.begin(), reverse.end(), ReverseEntry{ch, 0});
  if (it == reverse.end() || it->first != ch) return std::nullopt;
  return it->second;
}

namespace {

void AppendUtf8(std::string& text, char32_t ch) {
  if (ch < 0x80) {
    text += static_cast<char>(ch);
  } else if (ch < 0x800) {
    text += static_cast<char>(0xC0 | (ch >> 6));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (ch >> 12));
    text += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

}  // namespace

namespace {

// Printable ASCII is its own glyph and its own UTF-8, so a run of it (most
// of any report line) is appended whole; `other` appends any other byte.
template <typename AppendOther>
std::string WithAsciiRunsWhole(const std::string& bytes, AppendOther other) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) >= 0x20 &&
           static_cast<unsigned char>(bytes[end]) < 0x7F)
      ++end;
    text.append(bytes, at, end - at);
    if (end == bytes.size()) break;
    other(text, static_cast<unsigned char>(bytes[end]));
    at = end + 1;
  }
  return text;
}

}  // namespace

std::string Cp437ToUtf8(const std::string& bytes) {
  return WithAsciiRunsWhole(bytes, [](std::string& text, unsigned char byte) { AppendUtf8(text, kGlyphs[byte]); });
}

std::string Cp437ToVisibleUtf8(const std::string& bytes) {
  return WithAsciiRunsWhole(bytes, [](std::string& text, unsigned char byte) {
    if (byte < 0x20 || byte == 0x7F) text += VisibleByte(byte);
    else AppendUtf8(text, kGlyphs[byte]);
  });
}

}  // namespace taglis
