#ifndef TAGLIS_RUNTIME_TEXT_BYTES_H_
#define TAGLIS_RUNTIME_TEXT_BYTES_H_

#include <cstdint>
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
  std::uint64_t hiddenBytes = 0;   // bytes of text behind the first Ctrl-Z
  // Only LF ends lines: to a run the whole file is one line.
  bool OneLongLine() const { return loneLineFeeds > 0 && crLineFeeds == 0; }
};

// Takes a file's bytes piece by piece, so that no file is ever held whole.
class TextBytesScanner {
 public:
  void Feed(std::string_view bytes);
  const TextBytes& facts() const { return facts_; }

 private:
  TextBytes facts_;
  long line_ = 1;
  bool afterCR_ = false;
  bool pastCtrlZ_ = false;
};

// The facts of a whole text held in memory.
TextBytes ScanTextBytes(std::string_view bytes);

// Reads the file at `systemPath` (a mapped path) once, for reading only and
// without blocking, in pieces; a negative error number when that fails.
int ScanTextFile(FileSystem& fs, const std::string& systemPath, TextBytes* facts);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_TEXT_BYTES_H_
