// The text-file readers over arbitrary bytes. The input's first byte gives the
// number n (0..31) of the op bytes that follow it; the rest is the file. The
// ops, taken in turn over and over, choose AtEnd, ReadLine, ReadTextField or
// ReadIntegerField; the run stops at the first FatalError, as a run would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text_file.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"

namespace taglis {
namespace {

constexpr std::size_t kMaxText = 32767;

bool Holds(const std::string& text, char c) { return text.find(c) != std::string::npos; }

// A CR stands in a line only right after a LF ("LF CR" is part of the line).
bool EveryCrFollowsLf(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '\r' && (i == 0 || line[i - 1] != '\n')) return false;
  return true;
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  std::size_t opCount = std::min<std::size_t>(data[0] & 31, size - 1);
  std::vector<std::uint8_t> ops(data + 1, data + 1 + opCount);
  std::string content(reinterpret_cast<const char*>(data) + 1 + opCount, size - 1 - opCount);
  if (ops.empty()) ops.push_back(1);  // ReadLine until the end

  MemoryFileSystem fs;
  fs.AddFile("/IN.TXT", content);
  TextFiles files;
  files.fs = &fs;
  TextFile file = OpenForReading(files, "/IN.TXT");

  // Every read that returns takes at least one byte, so the loop ends.
  std::size_t reads = 0;
  const std::size_t maxSteps = 2 * content.size() + 2 * ops.size() + 8;
  for (std::size_t step = 0; step < maxSteps; ++step) {
    bool atEnd = AtEnd(files, file);
    int op = ops[step % ops.size()] % 4;
    if (op == 0) continue;
    try {
      if (op == 1) {
        std::string line = ReadLine(files, file);
        FUZZ_CHECK(EveryCrFollowsLf(line));
        FUZZ_CHECK(!Holds(line, '\x1a'));
        FUZZ_CHECK(!Holds(line, '\0'));
        FUZZ_CHECK(line.size() <= kMaxText);
      } else if (op == 2) {
        std::string field = ReadTextField(files, file);
        FUZZ_CHECK(!Holds(field, '\x1a'));
        // A CR, LF, comma or NUL is kept only inside quotes, and a quoted
        // field ends at its second quote.
        bool quoted = Holds(field, '\r') || Holds(field, '\n') || Holds(field, ',') ||
                      Holds(field, '\0');
        if (quoted) FUZZ_CHECK(!Holds(field, '"'));
        FUZZ_CHECK(field.size() <= kMaxText);
      } else {
        ReadIntegerField(files, file);
      }
      FUZZ_CHECK(!atEnd);  // a read at the end must end the run
      ++reads;
      FUZZ_CHECK(reads <= content.size());
    } catch (const FatalError& e) {
      // Past the end, or a number out of range; nothing else can fail here.
      FUZZ_CHECK(e.message == "Input past end of file" || e.message == "Overflow");
      if (atEnd) FUZZ_CHECK(e.message == "Input past end of file");
      if (op == 1) FUZZ_CHECK(atEnd);  // only the field readers skip blanks first
      break;
    }
  }
  CloseFile(files, file);
  FUZZ_CHECK(fs.openDescriptors() == 0);
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taglis::Run(data, size);
  return 0;
}
