#include "runtime/text_bytes.h"

// Implementation details: the readers of text_file end a line only at CR LF
// and stop at the first Ctrl-Z, so a file saved by a Linux editor reads as
// one long line and text behind a Ctrl-Z is never seen. Those facts are found
// here in one pass over the bytes, kept in a few counters, so the check of a
// listing of any size needs no more memory than one piece of it; a CR at the
// end of one piece still pairs with a LF at the start of the next.

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "runtime/text_file.h"

namespace taglis {

namespace {

constexpr char kCR = kTextCR;
constexpr char kLF = kTextLF;
constexpr char kNUL = kTextNUL;
constexpr char kCtrlZ = kTextCtrlZ;

}  // namespace

bool EndsEveryLineInCrLf(const TextBytes& facts) { return facts.loneLineFeeds == 0; }

// The line ends and NULs of the text, found with memchr and std::count: a
// listing may be gigabytes.
void TextBytesScanner::FeedText(std::string_view text) {
  const char* const data = text.data();
  const char* const end = data + text.size();
  for (const char* start = data; start < end;) {
    const char* lf = static_cast<const char*>(std::memchr(start, kLF, static_cast<std::size_t>(end - start)));
    const char* segmentEnd = lf ? lf : end;
    if (facts_.nuls == 0 && std::memchr(start, kNUL, static_cast<std::size_t>(segmentEnd - start)) != nullptr)
      facts_.firstNulLine = line_;
    facts_.nuls += static_cast<std::uint64_t>(std::count(start, segmentEnd, kNUL));
    if (!lf) break;
    const bool afterCR = lf > data ? lf[-1] == kCR : afterCR_;
    if (afterCR) ++facts_.crLineFeeds;
    else if (facts_.loneLineFeeds++ == 0) facts_.firstLoneLineFeedLine = line_;
    ++line_;
    start = lf + 1;
  }
  if (!text.empty()) afterCR_ = text.back() == kCR;
  facts_.size += text.size();
}

// The hidden text runs from its first byte of text to its last, blanks and
// line ends within it counted: the padding that follows a file's real end
// (Ctrl-Z, NUL, blanks, line ends) is no text.
void TextBytesScanner::FeedHidden(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kCtrlZ || c == kNUL || c == kCR || c == kLF || c == ' ') continue;
    const std::uint64_t at = facts_.size + i;
    if (!hiddenStart_) hiddenStart_ = at;
    facts_.hiddenBytes = at + 1 - *hiddenStart_;
  }
  facts_.size += bytes.size();
}

std::size_t TextBytesScanner::Feed(std::string_view bytes) {
  std::size_t text = 0;
  if (!pastCtrlZ_) {
    text = std::min(bytes.find(kCtrlZ), bytes.size());
    FeedText(bytes.substr(0, text));
    if (text < bytes.size()) {
      pastCtrlZ_ = true;
      facts_.ctrlZLine = line_;
    }
    facts_.contentEnd = facts_.size;
  }
  FeedHidden(bytes.substr(text));
  return text;
}

TextBytes ScanTextBytes(std::string_view bytes) {
  TextBytesScanner scanner;
  scanner.Feed(bytes);
  return scanner.facts();
}

int ScanTextFile(FileSystem& fs, const std::string& systemPath, TextBytes* facts,
                 const TextPieceReader& eachTextPiece) {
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
    const std::string_view bytes(piece.data(), static_cast<std::size_t>(n));
    const std::size_t text = scanner.Feed(bytes);
    if (eachTextPiece && text > 0) eachTextPiece(bytes.substr(0, text));
  }
  fs.Close(fd);
  *facts = scanner.facts();
  return 0;
}

}  // namespace taglis
