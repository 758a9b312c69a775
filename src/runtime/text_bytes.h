#ifndef TAGLIS_RUNTIME_TEXT_BYTES_H_
#define TAGLIS_RUNTIME_TEXT_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace taglis {

// What the bytes of a text file hold that its readers pass over without a
// word: lines that end in LF alone, NUL bytes, and text behind a Ctrl-Z.
// Lines count from 1, one more after every LF, as an editor counts them.
struct TextBytes {
  std::uint64_t size = 0;
  std::uint64_t contentEnd = 0;  // the first Ctrl-Z, or the file's size
  std::uint64_t loneLineFeeds = 0;
  long firstLoneLineFeedLine = 0;
  std::uint64_t crLineFeeds = 0;
  std::uint64_t nuls = 0;
  long firstNulLine = 0;
  long ctrlZLine = 0;              // 0 when no Ctrl-Z stands in the file
  // Bytes of text behind the first Ctrl-Z: from the first to the last that
  // is no padding (Ctrl-Z, NUL, blank, CR, LF), whatever stands between.
  std::uint64_t hiddenBytes = 0;
  // Only LF ends lines: to a run the whole file is one line.
  bool OneLongLine() const { return loneLineFeeds > 0 && crLineFeeds == 0; }
};

// The rule every text file of a board is held to: each of its lines ends in
// CR LF, since the readers end a line only there and RBBS reads the listings
// as records of CR LF lines. False for a file with any line that ends in LF
// alone (OneLongLine tells whether all do).
bool EndsEveryLineInCrLf(const TextBytes& facts);

// Takes a file's bytes piece by piece, so that no file is ever held whole.
// Returns how many bytes of the piece come before the first Ctrl-Z: the text
// a reader of the file sees.
class TextBytesScanner {
 public:
  std::size_t Feed(std::string_view bytes);
  const TextBytes& facts() const { return facts_; }

 private:
  void FeedText(std::string_view text);
  void FeedHidden(std::string_view bytes);

  TextBytes facts_;
  long line_ = 1;
  bool afterCR_ = false;
  bool pastCtrlZ_ = false;
  std::optional<std::uint64_t> hiddenStart_;  // where the text behind the Ctrl-Z starts
};

// The facts of a whole text held in memory.
TextBytes ScanTextBytes(std::string_view bytes);

// Each piece of the text before the first Ctrl-Z, in order, as it is read.
using TextPieceReader = std::function<void(std::string_view piece)>;

// Reads the file at `systemPath` (a mapped path) once, for reading only and
// without blocking, in pieces; a negative error number when that fails.
// `eachTextPiece`, when given, sees the text a reader of the file sees.
int ScanTextFile(FileSystem& fs, const std::string& systemPath, TextBytes* facts,
                 const TextPieceReader& eachTextPiece = {});

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_TEXT_BYTES_H_
