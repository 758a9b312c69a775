#include "runtime/text_bytes.h"

// Implementation details: the readers of text_file end a line only at CR LF
// and stop at the first Ctrl-Z, so a file saved by a Linux editor reads as
// one long line and text behind a Ctrl-Z is never seen. Those facts are found
// here in one pass over the bytes, kept in a few counters, so the check of a
// listing of any size needs no more memory than one piece of it; a CR at the
// end of one piece still pairs with a LF at the start of the next.

#include <fcntl.h>

#include "runtime/text_file.h"

namespace taglis {

namespace {

constexpr char kCR = kTextCR;
constexpr char kLF = kTextLF;
constexpr char kNUL = kTextNUL;
constexpr char kCtrlZ = kTextCtrlZ;

}  // namespace

void TextBytesScanner::Feed(std::string_view bytes) {
  for (char c : bytes) {
    if (pastCtrlZ_) {
      if (c != kCtrlZ && c != kNUL && c != kCR && c != kLF && c != ' ') ++facts_.hiddenBytes;
    } else if (c == kCtrlZ) {
      pastCtrlZ_ = true;
      facts_.contentEnd = facts_.size;
      facts_.ctrlZLine = line_;
    } else if (c == kLF) {
      if (afterCR_) ++facts_.crLineFeeds;
      else if (facts_.loneLineFeeds++ == 0) facts_.firstLoneLineFeedLine = line_;
      ++line_;
    } else if (c == kNUL && facts_.nuls++ == 0) {
      facts_.firstNulLine = line_;
    }
    afterCR_ = c == kCR;
    ++facts_.size;
  }
  if (!pastCtrlZ_) facts_.contentEnd = facts_.size;
}

TextBytes ScanTextBytes(std::string_view bytes) {
  TextBytesScanner scanner;
  scanner.Feed(bytes);
  return scanner.facts();
}

int ScanTextFile(FileSystem& fs, const std::string& systemPath, TextBytes* facts) {
  int fd = fs.Open(systemPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return fd;
  TextBytesScanner scanner;
  std::string piece(64 * 1024, '\0');
  for (;;) {
    ssize_t n = fs.Read(fd, piece.data(), piece.size());
    if (n < 0) {
      fs.Close(fd);
      return static_cast<int>(n);
    }
    if (n == 0) break;
    scanner.Feed(std::string_view(piece.data(), static_cast<std::size_t>(n)));
  }
  fs.Close(fd);
  *facts = scanner.facts();
  return 0;
}

}  // namespace taglis
