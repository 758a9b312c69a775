#include "catalog/diz_text.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

TEST(DeriveDescriptionTest, RealLookingDizTexts) {
  struct Case {
    const char* what;
    std::string member;
    int maxLength;
    std::string description;
  };
  const std::string longLine =
      "This line is eighty columns wide, as some uploaders type them, and goes on past it";
  const Case cases[] = {
      {"one line", "Quick text editor\r\n", 46, "Quick text editor"},
      {"lines joined while they fit",
       "SUPER TETRIS v2.1\r\nThe falling-blocks game\r\nwith 10 levels and sound\r\n", 46,
       "SUPER TETRIS v2.1 The falling-blocks game"},
      {"joining stops at the first line that does not fit, not skipping it",
       "Disk tool\r\nA very long second line that cannot fit at all here\r\nshort\r\n", 40, "Disk tool"},
      {"empty first lines", "\r\n   \r\n\r\nHex viewer for DOS\r\n", 46, "Hex viewer for DOS"},
      {"art header of box drawing and blocks",
       "\xC9\xCD\xCD\xCD\xCD\xBB\r\n\xB0\xB1\xB2\xDB \xDB\xB2\r\n\xC8\xCD\xCD\xCD\xCD\xBC\r\nPKZIP front end\r\n",
       46, "PKZIP front end"},
      {"box lines between text lines count as empty",
       "Mail reader\r\n\xC4\xC4\xC4\xC4\xC4\xC4\r\nfor QWK packets\r\n", 46, "Mail reader for QWK packets"},
      {"a rule of dashes is no text", "----------------\r\nGIF viewer\r\n-------\r\nVGA only\r\n", 46,
       "GIF viewer VGA only"},
      {"centred title, blank runs squashed",
       "            =====  DOOM WAD  =====\r\n       Twelve   new   levels\r\n", 46,
       "===== DOOM WAD ===== Twelve new levels"},
      {"version line", "v1.0 - first release of the BBS door\r\n", 46, "v1.0 - first release of the BBS door"},
      {"80-column line cut at a word boundary in the last third", longLine + "\r\n", 46,
       "This line is eighty columns wide, as some"},
      {"no blank in the last third: cut at the length",
       "Abbreviationsofeverykindjoinedtogetherwithoutanyblanks here\r\n", 40,
       "Abbreviationsofeverykindjoinedtogetherwi"},
      {"DESC.SDI one-liner without line end", "Tax calculator 1993 for the US form 1040", 46,
       "Tax calculator 1993 for the US form 1040"},
      {"ANSI colours and cursor moves dropped",
       "\x1B[1;33;40mColor\x1B[0m \x1B[2J\x1B" "7ANSI editor\x1B[5C!\r\n", 46, "Color ANSI editor!"},
      {"NULs and control bytes dropped, a Tab is a blank", std::string("Zip\0\x01\x07tool\tkit\x7F\r\n", 18), 46,
       "Ziptool kit"},
      {"cut at Ctrl-Z", "Before the mark\r\n\x1AHidden after it\r\n", 46, "Before the mark"},
      {"SAUCE record without a Ctrl-Z",
       "Art pack\r\n" + std::string("SAUCE00") + std::string(97, 'x') + std::string(1, '\0') + std::string(23, 'y'),
       46, "Art pack"},
      {"lone CR and LF end lines too", "Line one\rline two\nline three", 46, "Line one line two line three"},
      {"only art, no text", "\xDB\xDB\xDB\r\n\xB0\xB0\r\n", 46, ""},
      {"empty member", "", 46, ""},
      {"no room for a description", "Anything\r\n", 0, ""},
      {"accented letters are text", "\x82t\x82 utilities\r\n", 46, "\x82t\x82 utilities"},
  };
  for (const Case& c : cases) {
    std::string description = DeriveDescription(c.member, c.maxLength);
    EXPECT_EQ(description, c.description) << c.what;
    EXPECT_LE(description.size(), static_cast<std::size_t>(std::max(c.maxLength, 0))) << c.what;
    for (unsigned char byte : description) EXPECT_GE(byte, 0x20) << c.what;
  }
}

// Terminal control strings carry text a terminal never shows: a window
// title, a device's answer, a private message. None of it is the archive's
// description, whether the string ends with BEL, with ESC \\, or not at all.
TEST(DeriveDescriptionTest, ControlStringsAndCharsetDesignationsAreDroppedWhole) {
  struct Case {
    const char* what;
    std::string member;
    std::string description;
  };
  const Case cases[] = {
      {"OSC ended by BEL", "\x1B]0;PWNED TITLE\aDisk tool\r\n", "Disk tool"},
      {"OSC ended by ESC \\", "\x1B]2;PWNED TITLE\x1B\\Disk tool\r\n", "Disk tool"},
      {"OSC hyperlink around the text", "\x1B]8;;http://x.example/\aDisk tool\x1B]8;;\a\r\n", "Disk tool"},
      {"DCS", "\x1BP1$qPWNED DCS\x1B\\Disk tool\r\n", "Disk tool"},
      {"APC", "\x1B_PWNED APC\x1B\\Disk tool\r\n", "Disk tool"},
      {"PM", "\x1B^PWNED PM\aDisk tool\r\n", "Disk tool"},
      {"SOS", "\x1BXPWNED SOS\x1B\\Disk tool\r\n", "Disk tool"},
      {"a string over several lines", "\x1B]0;PWNED\r\nTITLE\aDisk tool\r\n", "Disk tool"},
      {"a string never ended runs to the end of the text", "Disk tool\r\n\x1B]0;PWNED TITLE\r\nmore\r\n",
       "Disk tool"},
      {"another escape ends a string and counts as its own", "\x1B]0;PWNED\x1B[1mDisk tool\r\n", "Disk tool"},
      {"the 0x9C byte is CP437's pound sign, no string end", "\x1B]0;PWNED \x9C TITLE\aCosts \x9C""5\r\n",
       "Costs \x9C""5"},
      {"ESC ( and ESC ) designations with their byte", "\x1B(BDisk\x1B)0 tool\x1B(0\r\n", "Disk tool"},
      {"designations with more intermediates", "\x1B$(BDisk\x1B#8 tool\r\n", "Disk tool"},
      {"a blank after a lone ESC is text", "Disk\x1B tool\r\n", "Disk tool"},
      {"a designation cut short by the line end", "Disk tool\x1B(\r\nfor DOS\r\n", "Disk tool for DOS"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveDescription(c.member, 46), c.description) << c.what;
}

TEST(DizDisplayLinesTest, FromTheFirstLineThatIsNotBlankUpToSixCutToTheScreen) {
  std::string member = "\r\n   \r\n\xDB\xDB\r\n  Title\r\n" + std::string(90, 'w') + "\r\n\r\n\x1B[1m4\r\n5\r\n6\r\n";
  std::vector<std::string> expected = {"\xDB\xDB", "  Title", std::string(75, 'w'), "", "4", "5"};
  EXPECT_EQ(DizDisplayLines(member), expected);
  EXPECT_EQ(DizDisplayLines("One\r\n\r\n\r\n"), std::vector<std::string>{"One"});
  EXPECT_TRUE(DizDisplayLines("\r\n \t\r\n").empty());
  EXPECT_EQ(DizDisplayLines("\x1B]0;PWNED\r\nTITLE\aTitle\x1B(B\r\n"), std::vector<std::string>{"Title"});
}

}  // namespace
}  // namespace taglis
