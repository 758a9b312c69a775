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
      {"lines go on as running text; no whole thought leaves half the width, so the cut is at a word",
       "Disk tool\r\nA very long second line that cannot fit at all here\r\nshort\r\n", 40,
       "Disk tool A very long second line"},
      {"empty first lines", "\r\n   \r\n\r\nHex viewer for DOS\r\n", 46, "Hex viewer for DOS"},
      {"art header of box drawing and blocks",
       "\xC9\xCD\xCD\xCD\xCD\xBB\r\n\xB0\xB1\xB2\xDB \xDB\xB2\r\n\xC8\xCD\xCD\xCD\xCD\xBC\r\nPKZIP front end\r\n",
       46, "PKZIP front end"},
      {"box lines between text lines count as empty",
       "Mail reader\r\n\xC4\xC4\xC4\xC4\xC4\xC4\r\nfor QWK packets\r\n", 46, "Mail reader for QWK packets"},
      {"a rule of dashes is no text", "----------------\r\nGIF viewer\r\n-------\r\nVGA only\r\n", 46,
       "GIF viewer VGA only"},
      {"centred title, blank runs squashed, its rules dropped",
       "            =====  DOOM WAD  =====\r\n       Twelve   new   levels\r\n", 46,
       "DOOM WAD Twelve new levels"},
      {"version line", "v1.0 - first release of the BBS door\r\n", 46, "v1.0 - first release of the BBS door"},
      {"80-column line cut at the comma between its clauses", longLine + "\r\n", 46,
       "This line is eighty columns wide"},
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
    std::string description = DeriveDescription(c.member, c.maxLength, "FILE.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
    EXPECT_LE(description.size(), static_cast<std::size_t>(std::max(c.maxLength, 0))) << c.what;
    for (unsigned char byte : description) EXPECT_GE(byte, 0x20) << c.what;
  }
}

// What a sysop would keep of the DIZ texts real uploads carry: art and
// banners are passed over even when letters stand in them, frames and rules
// go, the archive's name alone is a label, and a cut ends on a whole thought.
TEST(DeriveDescriptionTest, WhatASysopWouldKeep) {
  struct Case {
    const char* what;
    std::string member;
    std::string description;
  };
  const std::string box = "\xC9" + std::string(30, '\xCD') + "\xBB\r\n";
  const Case cases[] = {
      // CP437 frames
      {"a title in a double frame",
       box + "\xBA DOOM v1.9 shareware episode \xBA\r\n\xC8" + std::string(30, '\xCD') + "\xBC\r\n",
       "DOOM v1.9 shareware episode"},
      {"block frame at both ends, the next line left out",
       "\xDB RECOMMENT v1.05 - a utility which allows \xDB\r\n\xDB you to put comments in ZIP files  \xDB\r\n",
       "RECOMMENT v1.05 - a utility"},
      {"frames of several characters and shades", "\xB0\xB1\xB2\xDB Fast disk cache \xDB\xB2\xB1\xB0\r\n",
       "Fast disk cache"},
      {"side frames on every line, joined",
       "\xB3 Mail reader \xB3\r\n\xB3 for QWK packets \xB3\r\n", "Mail reader for QWK packets"},
      {"a frame inside the line stays when it is short", "Editor \xB3 Viewer \xB3 Printer\r\n",
       "Editor \xB3 Viewer \xB3 Printer"},
      // rules around a title
      {"dashes around a title", "----- Archive Converter -----\r\n", "Archive Converter"},
      {"stars and tildes", "***** QWK Door *****\r\n~~~~ for RBBS ~~~~\r\n", "QWK Door for RBBS"},
      {"a mixed rule", "-=-=-=- Space Trader 2 -=-=-=-\r\n", "Space Trader 2"},
      {"a rule between two parts, and rule characters at the ends",
       "+-[HWiNFO]---------------------[v4.5.0]-+\r\n", "HWiNFO v4.5.0"},
      {"brackets left empty by a rule go", "Disk Manager [----------] v2.0 (*****)\r\n", "Disk Manager v2.0"},
      {"rule characters inside words stay", "-v switch for Turbo C++ #1\r\n", "-v switch for Turbo C++ #1"},
      {"a rule alone is no text", "--------------------\r\n====\r\nGIF viewer\r\n", "GIF viewer"},
      // art with letters
      {"box art with a few CP437 letters",
       "\xB3 \xFA\xC4\xCD\xFE\xB3\x92\xEF\xFE\xCD\xC4\xFA \xE5\x9F \xB3 \xB3 \xAD \xFA P\xE2\xE4$\xE4\xEF\xE7$ : \xFA \xF8 \xB3\r\n"
       "\xB3 \xDC\xDF\xDC \xDF\xDC \xB3\r\n\r\n  Quick Mail Reader 2.0\r\n",
       "Quick Mail Reader 2.0"},
      {"art with a letter run among signs", "\xF7\xF7 ABC \xF7\xF7\xEF\xEF\xF8\xF8\xF9\xF9\r\nTerminal program\r\n",
       "Terminal program"},
      {"letters with no word of three", "v1.0 (c) 94\r\nText adventure\r\n", "Text adventure"},
      // banners of one letter
      {"a banner of one letter", std::string(32, 'x') + "\r\nxx  xx  xxxx\r\n XXX   X  X\r\nFile manager\r\n",
       "File manager"},
      {"a banner of spaced letters", "O O O O O O O\r\nOOOOOOOOOOO\r\nDisk editor\r\n", "Disk editor"},
      // the archive's name as a label
      {"the name in a frame of bars and stars",
       "|*************** VF1_3.ZIP *****************|\r\n| Fractal viewer for VGA, version 1.3 |\r\n",
       "Fractal viewer for VGA, v1.3"},
      {"the name without its extension, another letter case", "\xCD\xCD\xCD vf1_3 \xCD\xCD\xCD\r\nFractal viewer\r\n",
       "Fractal viewer"},
      {"the name inside a line is text", "VF1_3.ZIP: fractal viewer\r\n", "VF1_3.ZIP: fractal viewer"},
      // dangling words
      {"a line that stops on an article and a preposition",
       "550_UTIL.ZIP contains 3 utilities for the\r\nsysop of a board who wants more of them\r\n",
       "550_UTIL.ZIP contains 3 utilities"},
      {"a cut inside a long line, a pronoun and an auxiliary",
       "Shows GIF and PCX pictures on screens that you can buy in any shop\r\n",
       "Shows GIF and PCX pictures on screens"},
      {"a dash at the end", "TheDraw 4.63 ANSI screen editor -\r\nthe one every sysop uses for bulletins\r\n",
       "TheDraw 4.63 ANSI screen editor"},
      {"a comma and a conjunction", "Fast, small, reliable, and\r\nfree for every registered RBBS sysop\r\n",
       "Fast, small, reliable, and free"},
      {"a text that is all there keeps its end", "Utilities for the\r\n", "Utilities for the"},
      // sentence ends
      {"the last sentence end when it keeps two thirds",
       "ASET stands for Advanced SET command. It is\r\na replacement for the DOS command SET\r\n",
       "ASET stands for Advanced SET command."},
      {"a question mark ends a sentence", "Ever lost a file you needed badly? UNERASE brings it back\r\n",
       "Ever lost a file you needed badly?"},
      {"a sentence end too early is not taken", "Wow! This program converts all the old pictures to new ones\r\n",
       "Wow! This program converts all the old"},
      {"a full stop inside a number is no sentence end", "Upgrade for PKZIP 2.04 users who need the new features\r\n",
       "Upgrade for PKZIP 2.04 users who need the new"},
  };
  for (const Case& c : cases) {
    std::string description = DeriveDescription(c.member, 46, "VF1_3.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
  }
  // Only the archive's own name is a label.
  EXPECT_EQ(DeriveDescription("| VF1_3.ZIP |\r\nFractal viewer\r\n", 46, "OTHER.ZIP"), "VF1_3.ZIP Fractal viewer");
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
  for (const Case& c : cases) EXPECT_EQ(DeriveDescription(c.member, 46, "DISK.ZIP"), c.description) << c.what;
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
