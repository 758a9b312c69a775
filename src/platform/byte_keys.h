#ifndef TAGLIS_PLATFORM_BYTE_KEYS_H_
#define TAGLIS_PLATFORM_BYTE_KEYS_H_

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace taglis {

// The key a single input byte stands for when keys come as raw CP437 bytes:
// CR and LF are Enter, 0x03 Break, 0x08 and 0x7F Backspace, 0x1B Esc, 0x09
// Tab, other bytes below 0x20 are ignored, the rest are printable.
Key KeyForByte(std::uint8_t byte);

// Keys from a file descriptor of raw CP437 bytes (redirected stdin). CR, LF
// and CR LF each end one answer. At the end of the input, and after a read
// error, every call gives EndOfInput. Does not own the descriptor.
class ByteKeySource : public KeySource {
 public:
  explicit ByteKeySource(int fd) : fd_(fd) {}
  Key NextKey() override;
  // Nothing to drop for a pipe or a file: the bytes are the script. On a
  // terminal, drops what was typed ahead.
  void DiscardPending() override;

 private:
  bool Fill();

  int fd_;
  std::uint8_t buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  bool afterCr_ = false;  // an LF right after a CR belongs to it
};

}  // namespace taglis

#endif  // TAGLIS_PLATFORM_BYTE_KEYS_H_
