// Implementation details: the wait polls with a short timeout instead of
// blocking in read(), so that a stop signal arriving just before the wait
// still ends it within a tenth of a second.

#include "platform/byte_keys.h"

#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/signals.h"

namespace taglis {

Key KeyForByte(std::uint8_t byte) {
  switch (byte) {
    case '\r':
    case '\n': return Key::Of(KeyKind::Enter);
    case 0x03: return Key::Of(KeyKind::Break);
    case 0x08:
    case 0x7F: return Key::Of(KeyKind::Backspace);
    case 0x1B: return Key::Of(KeyKind::EraseAll);
    case '\t': return Key::Of(KeyKind::Tab);
    default: break;
  }
  if (byte < 0x20) return Key::Of(KeyKind::Ignored);
  return Key::Char(byte);
}

bool ByteKeySource::Fill() {
  for (;;) {
    ThrowIfStopRequested();
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) continue;
    ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    pos_ = 0;
    end_ = static_cast<std::size_t>(n);
    return true;
  }
}

Key ByteKeySource::NextKey() {
  for (;;) {
    if (atEnd_) return Key::Of(KeyKind::EndOfInput);
    if (pos_ == end_ && !Fill()) {
      atEnd_ = true;
      continue;
    }
    std::uint8_t byte = buffer_[pos_++];
    bool swallow = afterCr_ && byte == '\n';
    afterCr_ = byte == '\r';
    if (swallow) continue;
    return KeyForByte(byte);
  }
}

void ByteKeySource::DiscardPending() {
  if (isatty(fd_)) {
    tcflush(fd_, TCIFLUSH);
    pos_ = end_ = 0;
  }
}

}  // namespace taglis
