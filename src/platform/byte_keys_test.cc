/*
 * Feeds raw bytes to ByteKeySource and checks the keys that come out. Fixed scripts are read from
 * a file; a pipe serves where it matters which bytes arrive together, or that none arrive. The
 * tests open and close the descriptors themselves, because the source does not own them.
 */
#include "platform/byte_keys.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/errors.h"
#include "platform/signals.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::TempDir;
using testing::WriteFile;

Key K(KeyKind kind) { return Key::Of(kind); }
Key C(char c) { return Key::Char(static_cast<std::uint8_t>(c)); }

// Reads keys until EndOfInput (which is not included).
std::vector<Key> AllKeys(ByteKeySource& keys) {
  std::vector<Key> out;
  for (Key k = keys.NextKey(); k.kind != KeyKind::EndOfInput; k = keys.NextKey()) out.push_back(k);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

TEST(ByteKeySource, TranslatesBytesFromAFile) {
  const Key enter = K(KeyKind::Enter);
  // An LF is dropped only directly behind a CR, so LF CR gives two Enters, and CR CR LF gives two,
  // not three. The case of ignored controls gives its length because its first byte is a NUL.
  const std::vector<Case> cases = {
      {"crlf is one enter", "a\r\nb", {C('a'), enter, C('b')}},
      {"lone cr and lone lf", "a\rb\nc", {C('a'), enter, C('b'), enter, C('c')}},
      {"lf cr is two enters", "\n\r", {enter, enter}},
      {"cr cr lf is two enters", "\r\r\n", {enter, enter}},
      {"crlf crlf is two enters", "\r\n\r\n", {enter, enter}},
      {"editing bytes",
       std::string("\x03\x08\x7F\x1B\t", 5),
       {K(KeyKind::Break), K(KeyKind::Backspace), K(KeyKind::Backspace), K(KeyKind::EraseAll),
        K(KeyKind::Tab)}},
      {"other controls ignored",
       std::string("\x00\x01\x1A\x1F", 4),
       {K(KeyKind::Ignored), K(KeyKind::Ignored), K(KeyKind::Ignored), K(KeyKind::Ignored)}},
      {"high bytes are raw cp437, not utf-8",
       "\xC3\xA9\xFF",
       {Key::Char(0xC3), Key::Char(0xA9), Key::Char(0xFF)}},
      {"esc and a key in one read are both taken", "\x1Bx\x1B\x1B[A",
       {K(KeyKind::EraseAll), C('x'), K(KeyKind::EraseAll), K(KeyKind::EraseAll), C('['), C('A')}},
      {"empty input", "", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "keys", c.bytes);
    int fd = open((dir / "keys").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A new source for each case, so neither the end of input nor a final CR carries over from the
    // last script.
    ByteKeySource keys(fd);
    EXPECT_EQ(AllKeys(keys), c.keys);
    close(fd);
  }
}

TEST(ByteKeySource, EndOfInputStaysAndLongInputIsWhole) {
  TempDir dir;
  // With full reads of 4096 bytes this takes three fills, the last of 1808 bytes.
  std::string bytes(10000, 'x');  // more than one buffer
  WriteFile(dir / "keys", bytes);
  int fd = open((dir / "keys").c_str(), O_RDONLY);
  ByteKeySource keys(fd);
  EXPECT_EQ(AllKeys(keys).size(), 10000u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(keys.NextKey(), K(KeyKind::EndOfInput));
  close(fd);
}

class PipeKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    // A request left pending would make the first wait throw StopSignal.
    ClearStopRequest();
  }
  void TearDown() override {
    ClearStopRequest();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Write(const std::string& s) { ASSERT_EQ(write(fds_[1], s.data(), s.size()), ssize_t(s.size())); }
  // The -1 keeps TearDown from closing the same number twice.
  void CloseWriter() { close(fds_[1]); fds_[1] = -1; }
  int fds_[2] = {-1, -1};
};

// A CR that ends one read and an LF that starts the next are still one Enter.
TEST_F(PipeKeys, CrLfSplitAcrossReads) {
  ByteKeySource keys(fds_[0]);
  Write("a\r");
  EXPECT_EQ(keys.NextKey(), C('a'));
  // Enter comes at once, without waiting to see whether an LF follows.
  EXPECT_EQ(keys.NextKey(), K(KeyKind::Enter));
  Write("\nb");
  CloseWriter();
  EXPECT_EQ(keys.NextKey(), C('b'));
  EXPECT_EQ(keys.NextKey(), K(KeyKind::EndOfInput));
}

TEST_F(PipeKeys, StopSignalEndsTheWait) {
  ByteKeySource keys(fds_[0]);
  // Nothing is written and the writer stays open, so without the request NextKey would wait
  // forever.
  RequestStopForTest(SIGTERM);
  try {
    keys.NextKey();
    FAIL() << "no StopSignal";
  } catch (const StopSignal& s) {
    EXPECT_EQ(s.signal, SIGTERM);
  }
}

TEST_F(PipeKeys, DiscardPendingKeepsPipedKeys) {
  ByteKeySource keys(fds_[0]);
  Write("xy");
  CloseWriter();
  // This read takes both bytes, so `y` already sits in the source's buffer when DiscardPending is
  // called; a pipe is no terminal, so the buffer is kept.
  EXPECT_EQ(keys.NextKey(), C('x'));
  keys.DiscardPending();
  EXPECT_EQ(keys.NextKey(), C('y'));
}

}  // namespace
}  // namespace taglis
