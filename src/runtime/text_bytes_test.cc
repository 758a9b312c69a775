/*
 * Checks that a scan finds the same facts in a text however its bytes are divided. Both tests walk
 * a table of texts with their expected values, scan each one whole with ScanTextBytes, then feed
 * it in two pieces, cut at every position, to a TextBytesScanner. The first compares every field
 * of TextBytes, the second only the count of hidden bytes.
 */
#include "runtime/text_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace taglis {
namespace {

// Compares field by field with EXPECT, so one wrong count does not keep the others from being
// reported. A field added to TextBytes goes unchecked until it is added here.
void ExpectSameFacts(const TextBytes& got, const TextBytes& want, const std::string& what) {
  EXPECT_EQ(got.size, want.size) << what;
  EXPECT_EQ(got.contentEnd, want.contentEnd) << what;
  EXPECT_EQ(got.loneLineFeeds, want.loneLineFeeds) << what;
  EXPECT_EQ(got.firstLoneLineFeedLine, want.firstLoneLineFeedLine) << what;
  EXPECT_EQ(got.crLineFeeds, want.crLineFeeds) << what;
  EXPECT_EQ(got.nuls, want.nuls) << what;
  EXPECT_EQ(got.firstNulLine, want.firstNulLine) << what;
  EXPECT_EQ(got.ctrlZLine, want.ctrlZLine) << what;
  EXPECT_EQ(got.hiddenBytes, want.hiddenBytes) << what;
}

TEST(TextBytesTest, FactsOfTheBytesWhateverPiecesTheyComeIn) {
  struct Case {
    std::string bytes;
    TextBytes want;
  };
  static const char kMixed[] = "one\r\ntwo\nthree\0\r\nfour\x1A hidden\r\n\x1A";
  // The length is given because the text holds a NUL, where a string built from the bare pointer
  // would end.
  const std::string mixed(kMixed, sizeof kMixed - 1);
  TextBytes mixedFacts;
  mixedFacts.size = mixed.size();
  mixedFacts.contentEnd = mixed.find('\x1A');
  mixedFacts.loneLineFeeds = 1;
  mixedFacts.firstLoneLineFeedLine = 2;
  // Three CR LF pairs stand in the bytes, but the last is behind the Ctrl-Z, where line ends are
  // not counted.
  mixedFacts.crLineFeeds = 2;
  mixedFacts.nuls = 1;
  mixedFacts.firstNulLine = 3;
  mixedFacts.ctrlZLine = 4;
  // The six letters of "hidden", at offsets 23 to 28: 28 + 1 - 23.
  mixedFacts.hiddenBytes = 6;
  TextBytes lfOnly;
  lfOnly.size = lfOnly.contentEnd = 6;
  lfOnly.loneLineFeeds = 2;
  lfOnly.firstLoneLineFeedLine = 1;
  const Case cases[] = {{mixed, mixedFacts}, {"ab\ncd\n", lfOnly}, {"", TextBytes{}}};
  for (const Case& c : cases) {
    ExpectSameFacts(ScanTextBytes(c.bytes), c.want, "whole: " + c.bytes);
    // A CR at the end of one piece still pairs with the LF that opens the next.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      // A scanner adds up all it is fed, so each cut needs a new one. The cuts at 0 and at the
      // full size also show that an empty piece changes nothing.
      TextBytesScanner scanner;
      scanner.Feed(std::string_view(c.bytes).substr(0, cut));
      scanner.Feed(std::string_view(c.bytes).substr(cut));
      ExpectSameFacts(scanner.facts(), c.want, "cut at " + std::to_string(cut));
    }
  }
  EXPECT_TRUE(lfOnly.OneLongLine());
  EXPECT_FALSE(mixedFacts.OneLongLine());
}

// The text behind the first Ctrl-Z is counted from its first byte of text to
// its last, blanks within it too; line ends, blanks, NULs and the Ctrl-Z
// padding around it are not text.
TEST(TextBytesTest, HiddenTextIsCountedWholeBlanksAndAll) {
  const std::string record83 = "OLDFILE.ZIP     12345  03-15-90  A description with blanks in it" + std::string(16, ' ') + "UTL";
  ASSERT_EQ(record83.size(), 83u);
  // In the third case the CR LF between the records counts and the one after them does not. In the
  // fourth, text runs from A at offset 3 to C at offset 9, so 7 bytes count, the NUL among them.
  const std::pair<std::string, std::uint64_t> cases[] = {
      {"text\r\n\x1A" + record83 + "\r\n", 83},
      {"\x1A\r\n" + record83 + "\r\n\x1A\x1A\x1A", 83},
      {"\x1A" + record83 + "\r\n" + record83 + "\r\n", 83 + 2 + 83},
      {std::string("\x1A  A B\0  C \r\n\x1A", 13), 7},
      {"\x1A\x1A\x1A\r\n", 0},
      {std::string("\x1A\0\0 ", 4), 0},
  };
  for (const auto& [bytes, hidden] : cases) {
    EXPECT_EQ(ScanTextBytes(bytes).hiddenBytes, hidden) << bytes;
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
      TextBytesScanner scanner;
      scanner.Feed(std::string_view(bytes).substr(0, cut));
      scanner.Feed(std::string_view(bytes).substr(cut));
      EXPECT_EQ(scanner.facts().hiddenBytes, hidden) << "cut at " << cut << ": " << bytes;
    }
  }
}

}  // namespace
}  // namespace taglis
