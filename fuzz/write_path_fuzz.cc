// The write path of the master listing on an in-memory file system with one
// injected fault: opening for appending ("A") or writing ("S") over any
// bytes (Ctrl-Z end marks, NUL padding, hidden lines, a last line without
// CR LF), records of any length (longer than the 512-byte buffer too), each
// flushed, then the file closed. Input: a mode byte ("S" writes, any other
// appends), the number of the call that fails (0: none), the error, the
// record count, a length byte per record, then the file's bytes.
//
// Properties: without a fault the file is the old visible lines, a CR LF
// where the last one lacked it, the records, and any hidden bytes behind
// them; with one (a failing call on the note of a block beside the file
// lets the write go on), the file is as it was or holds the visible lines and a
// run of whole records, and hidden bytes missing from behind them (or cut
// short) are all in the backup. No descriptor and no temporary file is
// left.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/text_file.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"
#include "support/fault_injecting_file_system.h"

namespace taglis {
namespace {

const int kErrors[] = {ENOSPC, EIO, EACCES, EFBIG, ENOENT};

bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace taglis;
  if (size < 4) return 0;
  const bool appending = data[0] != 'S';
  const long failAt = data[1];
  const int error = kErrors[data[2] % (sizeof kErrors / sizeof kErrors[0])];
  std::size_t count = data[3] % 6;
  std::size_t pos = 4;
  std::vector<std::string> records;
  for (std::size_t i = 0; i < count && pos < size; ++i, ++pos)
    records.push_back(std::string(data[pos] * 3u, static_cast<char>('a' + i)) + "\r\n");
  const std::string original(reinterpret_cast<const char*>(data + pos), size - pos);

  MemoryFileSystem memory;
  memory.AddFile("/L.LST", original);
  FaultInjectingFileSystem fs(memory);
  fs.FailAt(failAt, error);
  TextFiles files;
  files.fs = &fs;
  try {
    TextFile f = appending ? OpenForAppending(files, "/L.LST") : OpenForWriting(files, "/L.LST");
    for (const std::string& record : records) {
      WriteLine(files, f, {record.substr(0, record.size() - 2)});
      FlushFile(files, f);
    }
    SyncOnClose(files, f);
    CloseFile(files, f);
  } catch (const FatalError&) {
    CloseAllFiles(files);
  }
  FUZZ_CHECK(memory.openDescriptors() == 0);
  FUZZ_CHECK(!memory.FileContents("/L.BAK.tmp"));

  const std::string now = *memory.FileContents("/L.LST");
  std::size_t z = original.find('\x1A');
  std::string head = appending ? original.substr(0, z) : "";
  std::string tail = z == std::string::npos || !appending ? "" : original.substr(z);
  bool hidden = tail.find_first_not_of(std::string("\x1A\0", 2)) != std::string::npos;
  if (!hidden) tail.clear();
  std::string lineEnd = !head.empty() && head.back() != '\r' && head.back() != '\n' ? "\r\n" : "";
  std::string all;
  for (const std::string& record : records) all += record;

  if (!fs.fired()) {
    std::string expected = records.empty() && appending ? original : head + (records.empty() ? "" : lineEnd) + all + tail;
    FUZZ_CHECK(now == expected);
    return 0;
  }
  if (now == original) return 0;
  FUZZ_CHECK(StartsWith(now, head));
  std::string rest = now.substr(head.size());
  std::size_t whole = 0;
  if (!records.empty() && StartsWith(rest, lineEnd + records[0])) {
    rest.erase(0, lineEnd.size());
    while (whole < records.size() && StartsWith(rest, records[whole])) rest.erase(0, records[whole++].size());
  }
  if (rest == tail) return 0;
  // The hidden bytes, or what is left of them, behind the records: all of
  // them are in the backup.
  FUZZ_CHECK(hidden);
  FUZZ_CHECK(StartsWith(tail, rest));
  FUZZ_CHECK(memory.FileContents("/L.BAK") == original);
  return 0;
}
