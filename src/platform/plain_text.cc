#include "platform/plain_text.h"

// Implementation details: the UTF-8 decoding follows RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF; a sequence that breaks off is
// written \xNN from its first byte and decoding goes on at the next byte.

namespace taglis {

namespace {

// The length of the well-formed sequence at `at` whose code point is not a
// control character; 0 when there is none.
std::size_t PrintableSequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  std::size_t length;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;  // the C1 controls
  return length;
}

}  // namespace

std::string VisibleByte(unsigned char byte) {
  static const char kHex[] = "0123456789ABCDEF";
  return std::string{'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

std::string WithControlBytesVisible(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (std::size_t length = PrintableSequenceAt(text, at); length > 0) {
      shown.append(text, at, length);
      at += length;
    } else if (static_cast<unsigned char>(text[at]) == 0xC2 && at + 1 < text.size() &&
               (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80) {
      // A C1 control in UTF-8: both of its bytes shown.
      shown += VisibleByte(0xC2) + VisibleByte(static_cast<unsigned char>(text[at + 1]));
      at += 2;
    } else {
      shown += VisibleByte(static_cast<unsigned char>(text[at++]));
    }
  }
  return shown;
}

}  // namespace taglis
