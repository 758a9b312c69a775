/*
 * Table-driven tests pin down how raw description bytes from an archive become one line of text, a
 * list of cleaned lines, or a short block for display. Each test fills a local table with input
 * bytes and the exact output expected, runs the function under test on every row, and prints the
 * row's label when a comparison fails. Three of the DeriveDescription tests also pass the result
 * to a shared helper, which checks it against the input without using the expected string. The
 * tests share no state and can run in any order. Bytes from 0x80 up are CP437 characters written
 * as hex escapes.
 */
#include "catalog/diz_text.h"

#include <gtest/gtest.h>

namespace taglis {
namespace {

// Nothing rewrites the text but "v" for "version": every word of the line is
// one of the text's (a word broken at a line end counts whole), and the line
// fits and ends on no mark that leaves it hanging.
void ExpectTheTextsOwnWords(const std::string& description, const std::string& member, const std::string& what) {
  // The width is fixed here, not passed in, so only results derived with a limit of 46 belong in
  // this helper. A table with its own width per row needs its own length check.
  EXPECT_LE(description.size(), 46u) << what;
  // Reading through unsigned char matters where plain char is signed: a CP437 byte such as 0x82
  // would be negative there and fail the comparison although it is valid text.
  for (unsigned char byte : description) EXPECT_GE(byte, 0x20) << what;
  // Calling back() on an empty string is undefined, so an empty description skips the check of its
  // last mark.
  if (!description.empty()) {
    // A final full stop or question mark is allowed, since a cut may fall at a sentence end, as in
    // "Convert your text to BIG text.".
    EXPECT_EQ(std::string(",;:-").find(description.back()), std::string::npos) << what;
  }
  // The search runs on a copy in which words broken over two lines are whole again. Without that,
  // "Processes" would not be found in a text that holds "Proces-", a line end and "ses".
  std::string joined = member;
  // Three bytes go each time: the dash, CR and LF. The search starts again from the front after
  // each erase, and because the copy shrinks on every pass the loop ends. A free-standing dash at
  // a line end is erased too, which does no harm because the blank before it still separates the
  // words.
  for (std::size_t at; (at = joined.find("-\r\n")) != std::string::npos;) joined.erase(at, 3);
  // The header has no step expression; the body moves start past the blank after each word.
  for (std::size_t start = 0; start < description.size();) {
    // For the last word find returns npos, which the minimum turns into the description's length.
    // The next start is then one past the end, and the loop stops.
    std::size_t end = std::min(description.find(' ', start), description.size());
    std::string word = description.substr(start, end - start);
    start = end + 1;
    // Marks around a word are trimmed because the derived line may have lost or moved them. If the
    // word is nothing but opening marks, find_first_not_of gives npos and the minimum makes the
    // erase clear it. An empty word passes the final search, since an empty string is found in any
    // text.
    word.erase(0, std::min(word.find_first_not_of("([{<\"'"), word.size()));
    // When no other character is left, find_last_not_of returns npos, and adding one wraps it to
    // 0, so the whole word is cleared. Otherwise the sum is the index just after the last
    // character to keep: for "command." that is 6 + 1 = 7, which removes the full stop.
    word.erase(std::min(word.find_last_not_of(".,;:!?)]}>\"'") + 1, word.size()));
    // This allows the one permitted rewrite: "v1.0" is looked up as "1.0", which a text saying
    // "ver 1.0" does contain. It has to follow the trimming, because "(v3)" shows its v first only
    // once the bracket is gone. A capital V, as in "V2.33", is not removed and must stand in the
    // text itself.
    if (word.size() >= 2 && word[0] == 'v' && word[1] >= '0' && word[1] <= '9') word.erase(0, 1);
    // This is a plain substring search, so it proves neither word boundaries nor word order; the
    // exact comparisons in the tests cover those.
    EXPECT_NE(joined.find(word), std::string::npos) << what << ": " << word;
  }
}

// Rows here set their own width, and the helper above would not fit them: dropping control bytes
// can join two pieces, and "Ziptool" does not occur in the raw bytes it came from.
TEST(DeriveDescriptionTest, RealLookingDizTexts) {
  struct Case {
    const char* what;
    std::string member;
    // The limit is a signed int, and the value 0 is a legal input that must give an empty
    // description.
    int maxLength;
    std::string description;
  };
  // The first comma comes after 32 characters and the second only after 61, so with a width of 46
  // just the first one can be the place to cut.
  const std::string longLine =
      "This line is eighty columns wide, as some uploaders type them, and goes on past it";
  // A fitting word may still be left out. In the row cut at 40, "Disk tool A very long second
  // line" has 33 characters and "that" would bring it to 38, yet the line stops before it. "Disk
  // tool" alone has 9, less than half of 40, so the first line is no stopping place. In the Tetris
  // row "with" would fill exactly 46 and is dropped as well. Only the text without blanks is cut
  // inside a word, after exactly 40 characters.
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
  // Two literals in the table need care when edited. The string with NULs is built with an
  // explicit length of 18, its 17 bytes plus the literal's closing NUL, because construction
  // without a length would stop at the first NUL. The literal after ESC is split before "7ANSI"
  // because a hex escape takes in every hex digit that follows, so 7 and A would become part of
  // it.
  for (const Case& c : cases) {
    std::string description = DeriveDescription(c.member, c.maxLength, "FILE.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
    // The maximum with 0 keeps a negative limit from turning into a huge unsigned number, which
    // would let any length pass.
    EXPECT_LE(description.size(), static_cast<std::size_t>(std::max(c.maxLength, 0))) << c.what;
    for (unsigned char byte : description) EXPECT_GE(byte, 0x20) << c.what;
  }
}

// What a sysop would keep of the DIZ texts real uploads carry: art and
// banners are passed over even when letters stand in them, frames and rules
// go, the archive's name alone is a label, and a cut ends on a whole thought.
TEST(DeriveDescriptionTest, WhatASysopWouldKeep) {
  // Rows carry no width or archive name; the loop below gives all of them 46 and the same archive
  // name, which the rows about labels rely on.
  struct Case {
    const char* what;
    std::string member;
    std::string description;
  };
  // This is the top edge of a CP437 double frame with its line end: a corner, 30 horizontal bars
  // and the other corner. The row that uses it writes the bottom edge out itself, because its
  // corners differ.
  const std::string box = "\xC9" + std::string(30, '\xCD') + "\xBB\r\n";
  // The sentence rows show where a sentence end counts. "ASET stands for Advanced SET command."
  // keeps 37 of 46 characters and is taken, while "Wow!" keeps 4 and is passed over. That text is
  // then cut at a word: "Wow! This program converts all the old" has 38, and "pictures" would make
  // it 47, one too many. In the row with "for the", the text would fit up to 41 characters but
  // goes back to 33, so that neither the article nor the preposition is left at the end.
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
       "Upgrade for PKZIP 2.04 users"},
  };
  // The archive name must match the one written in the label rows, where it also appears in lower
  // case and without its extension. With another name those rows would keep the label in their
  // description.
  for (const Case& c : cases) {
    std::string description = DeriveDescription(c.member, 46, "VF1_3.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
  }
  // Only the archive's own name is a label.
  EXPECT_EQ(DeriveDescription("| VF1_3.ZIP |\r\nFractal viewer\r\n", 46, "OTHER.ZIP"), "VF1_3.ZIP Fractal viewer");
}

// Real FILE_ID.DIZ texts from the shared collection (the part the rule was
// made from), byte for byte, each with the line a careful sysop would write
// and what it shows. Whatever the text, the line holds only the text's own
// words (but "v" for "version"), fits the width and ends on no mark that
// leaves it hanging.
TEST(DeriveDescriptionTest, RealDizTexts) {
  struct Case {
    // The id labels a failure in both checks below, since the helper receives it as its message.
    const char* id;
    // Each row passes its own archive name, so a text is judged against the name it was shipped
    // under.
    const char* archive;
    std::string member;
    const char* what;
    std::string description;
  };
  // Several rows cut earlier than the width demands. The first line of the Toddy text has 44
  // characters and would fit whole, yet only the 31 before the second dash are kept. In the
  // TSFUNC14 text, going on through "by Prof." would give 45, but the line ends at "functions"
  // with 36. In the HWINF450 text the bracketed word would bring 35 characters to 47, one over the
  // limit. "Processes" brings the CUTPAK11 line to 40, and the next word would reach 48.
  const Case cases[] = {
      {"0012", "ADD2PATH.ZIP",
       "ADD TO PATH VARIABLE FROM A BAT FILE\r\n",
       "the whole text when it fits", "ADD TO PATH VARIABLE FROM A BAT FILE"},
      {"0028", "ASET10.ZIP",
       "ASET stands for Advanced SET command. It is\r\n"
       "an alternative to the internal DOS command\r\n"
       "SET which modifies shell variables. ASET\r\n"
       "contains over 100 built-in functions which\r\n"
       "cover the following categories: mathematical\r\n"
       "calculations, information about files and\r\n"
       "disks, retrieving information from\r\n"
       "CONFIG.SYS, string handling, user and file\r\n"
       "interaction, time/date handling, and others.\r\n"
       "ASET comes with documentation, a quick\r\n"
       "reference, the program itself, and seven\r\n"
       "example files which may executed with a\r\n"
       "batch file.\r\n",
       "the cut at the end of a sentence", "ASET stands for Advanced SET command."},
      {"0032", "ATSEND20.ZIP",
       "ATSEND 2.0 by Joseph Sheppard. Sends \"AT\"\r\n"
       "commands to Hayes compatable modems from DOS\r\n"
       "or Batch file. Supports configurable\r\n"
       "non-standard COM ports. This update writes\r\n"
       "modem results to a text file as well as the\r\n"
       "screen. Shareware $10.00.\r\n",
       "the cut at the end of a sentence, not after a word of the next", "ATSEND 2.0 by Joseph Sheppard."},
      {"0036", "ATTR106.ZIP",
       "ATTRIB.COM v1.06 - File attribute utility,\r\n"
       "syntax-compatible with Microsoft's but more\r\n"
       "verbose and with more options. Supports\r\n"
       "DR DOS-style file lists, changing attributes\r\n"
       "of subdirectories, recursion into subdirs,\r\n"
       "and multiple filespecs. Prompting, paging,\r\n"
       "attribute copying, and a toggle operator.\r\n"
       "And yes, it does support that undocumented\r\n"
       "comma thing. GPL freeware, Charles Dye.\r\n",
       "the cut at the comma between clauses", "ATTRIB.COM v1.06 - File attribute utility"},
      {"0096", "BIGTXT21.ZIP",
       "Convert your text to BIG text. Can be used in\r\n"
       "batch files to produce messages which can be\r\n"
       "read across the room or output can be\r\n"
       "redirected to a file for importing into a\r\n"
       "text or program file for use as a heading,\r\n"
       "title or e-mail signature. The output can\r\n"
       "also be redirected to a printer to produce a\r\n"
       "banner.\r\n",
       "a sentence end, not the next sentence's start (\"Can be used\")", "Convert your text to BIG text."},
      {"0164", "COPYALL1.ZIP",
       "COPYALL ver 1.0 - 4DOS directory duplicator.\r\n"
       "Like DOS program xcopy copys entire contents\r\n"
       "of directory & subdirectories\r\n",
       "\"ver\" before a number says v; the sentence end after a dash", "COPYALL v1.0 - 4DOS directory duplicator."},
      {"0176", "CUTPAK11.ZIP",
       "Clay's Utilities for DOS Batch Proces-\r\n"
       "ses include numerous DOS command line\r\n"
       "utilities for file interpretation and\r\n"
       "modification (ASCII, binary, and INI\r\n"
       "formats), DLL internal info reporting,\r\n"
       "user input prompting, software memory\r\n"
       "requirements testing, environment\r\n"
       "variable interpretation, manipulation\r\n"
       "of the boot environment from a child\r\n"
       "process, copying of hidden and system\r\n"
       "files with true overwrite and sharing,\r\n"
       "file splitting, file inventory, system\r\n"
       "data collection, integer addition,\r\n"
       "file age determination (useful for\r\n"
       "event scheduling) and more (over 40\r\n"
       "programs included).\r\n"
       "FREEWARE - See the included README.TXT\r\n"
       "file for license agreement.\r\n",
       "a word broken at the line end joined whole", "Clay's Utilities for DOS Batch Processes"},
      {"0376", "HWINF450.ZIP",
       "+-[HWiNFO]---------------------[v4.5.0]-+\r\n"
       "|   Hardware Info Program <SHAREWARE>   |\r\n"
       "+---------------------------------------+\r\n"
       "| * Recognizes 109 CPUs, CPU info, FPU  |\r\n"
       "| * MultiCPU, P.I.ROM and Chipset info  |\r\n"
       "| * PnP, DMI, APM and ACPI information  |\r\n"
       "| * SPD Memory module and cache info    |\r\n"
       "| * ISA, EISA, MCA, PCI, A.G.P. devices |\r\n"
       "| * 355 VGA chipsets, memory size+type  |\r\n"
       "| * Video card, RAMDAC, TIGA, TV tuner  |\r\n"
       "| * VESA DDC monitor identification     |\r\n"
       "| * Sound card, CD-ROM (speed), PCMCIA  |\r\n"
       "| * COM, LPT, HW key, Modem info; 8042  |\r\n"
       "| * ASPI SCSI devices information       |\r\n"
       "| * E-IDE, ATAPI, LS-120, ZIP, DVD info |\r\n"
       "| * CPU Errata Test, IRQ & DMA list     |\r\n"
       "| * CPU, FPU, MMX and Disk benchmarks   |\r\n"
       "| * Temperature, Voltage and FAN status |\r\n"
       "|      ... and much, much more ...      |\r\n"
       "+---------------------------------------+\r\n"
       "| (c)1995-98 Martin Mal k, BA, SLOVAKIA |\r\n"
       "|             mailto:malik@svf.stuba.sk |\r\n"
       "|        http://www.svf.stuba.sk/ malik |\r\n"
       "+------------------------------[REALiX]-+\r\n",
       "a banner of bracketed parts: the text inside stays; cut before a bracket", "HWiNFO v4.5.0 Hardware Info Program"},
      {"0428", "LOADIT.ZIP",
       "++LoadIT Realtime Startup Editor++\r\n"
       "|Loadit lets you optionally load |\r\n"
       "| Programs while your computer   |\r\n"
       "|Loads! Use it on TSR, Windows & |\r\n"
       "|More! (C)1994 IDS Systems       |\r\n"
       "+--------------------------------+\r\n",
       "marks paired around a title go", "LoadIT Realtime Startup Editor"},
      {"0448", "MDEL16.ZIP",
       "MDEL16 - 16 bit deletion utility.\r\n"
       "Syntax: mdel <file1>,<file2>,...\r\n"
       "[<except1>,<except2>,...]\r\n"
       "MDEL is a powerful program that allows you to\r\n"
       "quickly delete a lot of files. You can\r\n"
       "separate all of the files with commas or\r\n"
       "semicolons to be deleted; MDEL *.EXE,*.COM,\r\n"
       "will delete all .EXE and .COM files. You can\r\n"
       "also use a second optional parameter to\r\n"
       "exclude files from being deleted.\r\n"
       "MDEL . *.ZIP for example will delete all\r\n"
       "files except .ZIP files. This is a very\r\n"
       "convenient way of deleting a lot of files\r\n"
       "except a select few.\r\n",
       "no cut before the colon of a label (\"Syntax:\")", "MDEL16 - 16 bit deletion utility."},
      {"0460", "MMOVE32.ZIP",
       "Multiple MOVE, 32 bit version. MMOVE is\r\n"
       "basically the same as MCOPY except it moves\r\n"
       "the files instead of coping them.\r\n"
       "Syntax: mmove <file1>,<file2>... <dest>\r\n",
       "\"version\" after a number stays", "Multiple MOVE, 32 bit version."},
      {"0616", "SHAID250.ZIP",
       "< SH Archive Identifier v2.50 (16 Feb 1999) >\r\n"
       "---------------------------------------------\r\n"
       "Most extensive archive identifier available:\r\n"
       "recognizes 98 archive and 40 SFX files. Small\r\n"
       "and fast. Returns archive type and errorlevel\r\n"
       "to DOS. Can be used traditionally and like\r\n"
       "TestFile. Tested quality software. Documents\r\n"
       "both in English and Finnish. FREEWARE!\r\n"
       "---------------------------------------------\r\n"
       "* Archives: 777,acb,ace,ain,amgc,ar7,arc,arg,\r\n"
       "arhangel,ari,arj,arjz,arq,arx,asd,bix,boa,\r\n"
       "bsa,bsarc,bts,bzip,cab,charc,codec,cp shrink,\r\n"
       "cpac,crush,dst,dwc,dpa,eli 5750,esp,exp,\r\n"
       "foxsqz,gnuzip,ha,hap3,hit,hpa,hpack,hyper,\r\n"
       "icomp,imp,jar,jarcs,jrc,lark,leo,lha,lharc,\r\n"
       "lhark,lza,lzop,magic 2,mar,mdcd,mp3,msxie,\r\n"
       "nsk,nulib,pak,par,pkpak,psa,put&get,qfc,\r\n"
       "quantum,quark,rar,rax,rnc,rkive,sar,sbx,sky,\r\n"
       "sof,squash,sqz,sqwez,tar,tgz,tscomp,uc2,\r\n"
       "uharc,yac,x1,xpack,zar,zet,zip,zoo,zpk.\r\n"
       "* SFXs: ace,ain,arc,arhangel,arj,arx,asd,bsa,\r\n"
       "cab,charc,compack,dwc,esp,hpa,hyper,imp,jrc,\r\n"
       "larc,leo,lgha,lha,lharc,lhark,lza,pak,pkpak,\r\n"
       "pksfx,pksfxjr,quark,rar,rax,sbx,sqwez,sqzsfx,\r\n"
       "sqzsfxjr,tgzsfx,uc2.\r\n"
       "---------------------------------------------\r\n",
       "angle brackets around a title go", "SH Archive Identifier v2.50 (16 Feb 1999)"},
      {"0668", "TODDY615.ZIP",
       "Toddy - DOS Command Line Editor - Eric Tauck\r\n"
       "Toddy is a terminate and stay resident (TSR)\r\n"
       "utility that enhances the entry and editing\r\n"
       "of DOS commands, saves commands for later\r\n"
       "retrieval, and provides resident macros that\r\n"
       "work like simple batch files. Only certain\r\n"
       "programs that use DOS for input, like\r\n"
       "COMMAND.COM or DEBUG.COM, will be affected by\r\n"
       "Toddy. Toddy will work on any PC compatible\r\n"
       "running DOS 2.0 or greater. Toddy may be used\r\n"
       "and distributed freely.\r\n",
       "the cut before a dash that opens a new part", "Toddy - DOS Command Line Editor"},
      {"0716", "TSFUNC14.ZIP",
       "Programs to plot/calculate functions by\r\n"
       "Prof. Timo Salmi of the University of\r\n"
       "Vaasa, Finland. Contains:\r\n"
       "FN Calculator (evaluates functions)\r\n"
       "FNP Plots any function\r\n"
       "FNT Tabulates user's function\r\n",
       "an abbreviation (\"Prof.\") is no sentence end, nor a place to stop", "Programs to plot/calculate functions"},
  };
  for (const Case& c : cases) {
    const std::string description = DeriveDescription(c.member, 46, c.archive);
    EXPECT_EQ(description, c.description) << c.id << ": " << c.what;
    // When the comparison above passes, the result equals the table's string, so this call also
    // checks the table: an expected line with a word the text lacks fails here.
    ExpectTheTextsOwnWords(description, c.member, c.id);
  }
}

// The lines the issue names, as their DIZ texts begin.
TEST(DeriveDescriptionTest, BannersDoubledTitlesAndWordsThatNeedWhatFollows) {
  // The table pairs each rule with a near miss that must stay untouched, so that a change which
  // widens a rule shows up: marks around a title go but "C++" keeps its own, and "version" is
  // shortened before a number but not before "for".
  struct Case {
    const char* what;
    std::string member;
    std::string description;
  };
  // Some rows have room left and still stop early. "Memory resident screen saver which allows you"
  // has 45 characters, but the cut goes back to 28, before the whole clause. In the LISTRS row the
  // word with the opening quotation mark would end at exactly 46; it is left out because the
  // quotation would stay open, and "than" goes with it, leaving 36. "PKLITE 1.15 - EXE
  // compressor." shows that a sentence of 29 characters is long enough to end on. The rewrite to
  // "v" also applies to texts that fit whole, as in "Disk tool v2.1 for DOS".
  const Case cases[] = {
      {"arrows around a title", ">>> PathTool v2.2 <<<\r\n", "PathTool v2.2"},
      {"one arrow on each side", "> INKUTILS 1.50a <\r\n", "INKUTILS 1.50a"},
      {"arrows in a rule", "----------> INKUTILS 1.50a <----------\r\n", "INKUTILS 1.50a"},
      {"guillemets", "\xAF\xAF Disk Doctor \xAE\xAE\r\n", "Disk Doctor"},
      {"bracketed parts", "[HWiNFO] [v4.5.0]\r\n", "HWiNFO v4.5.0"},
      {"a bracketed title in a rule", "-=[ Space Trader 2 ]=-\r\n", "Space Trader 2"},
      {"a bracket inside the text stays", "File_Handle v2.01 <ASP> for DOS\r\n", "File_Handle v2.01 <ASP> for DOS"},
      {"C++ keeps its marks", "Turbo C++\r\n", "Turbo C++"},
      {"the title twice on two lines", "Goto Directory\r\nGoto Directory v1.0 (Freeware)\r\n",
       "Goto Directory v1.0 (Freeware)"},
      {"the title twice in a line", "Goto Directory Goto Directory v1.0 (Freeware)\r\n",
       "Goto Directory v1.0 (Freeware)"},
      {"a title said once is kept", "Tic Tac Toe for DOS\r\n", "Tic Tac Toe for DOS"},
      {"version before a number", "Disk tool version 2.1 for DOS\r\n", "Disk tool v2.1 for DOS"},
      {"ver. before a number", "DELALL ver. 1.0 - directory remover\r\n", "DELALL v1.0 - directory remover"},
      {"Version in a bracket", "Disk tool (Version 3)\r\n", "Disk tool (v3)"},
      {"version before no number stays", "The version for DOS\r\n", "The version for DOS"},
      {"a sentence end over a verb left hanging",
       "PKLITE 1.15 - EXE compressor. Makes EXE and COM files smaller\r\n", "PKLITE 1.15 - EXE compressor."},
      {"never after a word that needs an object (\"allows\") nor the words before it",
       "Memory resident screen saver which allows you\r\nto pick the picture of your choice\r\n",
       "Memory resident screen saver"},
      {"never after a comparison left open (\"than\")",
       "A copier for floppy disks much faster than\r\nDISKCOPY and any other\r\n", "A copier for floppy disks much faster"},
      {"never after \"very\"", "A copier for floppy disks that is always very\r\nquick\r\n",
       "A copier for floppy disks"},
      {"a line that goes on after a comma is running text",
       "Another Change Directory V2.33, a graphical\r\ndisplay of paths and history\r\n",
       "Another Change Directory V2.33"},
      {"a short line then a capital: a new part, cut there",
       "Disk Manager for all DOS versions\r\nThe best there is, says everyone who tried it\r\n",
       "Disk Manager for all DOS versions"},
      {"a dash at a line's end opens a new part",
       "TheDraw 4.63 ANSI screen editor for DOS -\r\nthe one every sysop uses for bulletins\r\n",
       "TheDraw 4.63 ANSI screen editor for DOS"},
      {"a whole text ending on a mark drops it", "Disk tool for DOS -\r\n", "Disk tool for DOS"},
      {"a cut at a word leaves no quotation open",
       "LISTRS v1.1 - DIRLIST: More accurate than \"dir *.\" Options include show files\r\n",
       "LISTRS v1.1 - DIRLIST: More accurate"},
  };
  // The archive name given here occurs in none of the texts, so the label rule plays no part in
  // these results.
  for (const Case& c : cases) {
    const std::string description = DeriveDescription(c.member, 46, "FILE.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
    ExpectTheTextsOwnWords(description, c.member, c.what);
  }
}

// Where no whole thought keeps half the width, the cut at a word goes before
// the last word that opens a phrase or clause, so what is kept ends a phrase;
// a closing bracket ends an aside, and the text before a bracket is whole.
TEST(DeriveDescriptionTest, ACutAtAWordEndsAPhrase) {
  // These rows cover the fallback used when no sentence end, comma or similar break keeps enough
  // of the line.
  struct Case {
    const char* what;
    std::string member;
    std::string description;
  };
  // Half of 46 is 23, and that decides which phrase opener counts. In "Resident clock that shows
  // the time in the corner", cutting before "that" would keep 14 characters and cutting before
  // "in" keeps 34, so the second is used. In the row without a usable opener, "for" would keep
  // only 8, so the line runs on to "faster" at 37 and drops "than". A closing bracket wins over
  // words that still fit: "IDArc is a simple tool (FREEWARE)" stops at 33 although "to identify"
  // would end at 45.
  const Case cases[] = {
      {"before a relative pronoun", "TCLOCK is a small TSR program that shows the time on screen\r\n",
       "TCLOCK is a small TSR program"},
      {"before a preposition (0652)",
       "TABOUT 2.4 converts tabs to spaces\r\nin an ASCII text file.\r\nusage : TABOUT  Myfile.TXT\r\n",
       "TABOUT 2.4 converts tabs to spaces"},
      {"the last opener within the width", "Resident clock that shows the time in the corner of the screen\r\n",
       "Resident clock that shows the time"},
      {"not before an opener after a word that needs what follows; an earlier one",
       "A copier for floppy disks which is much faster than and as safe as DISKCOPY\r\n",
       "A copier for floppy disks"},
      {"no opener keeps half the width: the cut at a word",
       "A copier for floppy disks much faster than and as safe as DISKCOPY\r\n",
       "A copier for floppy disks much faster"},
      {"after a closing bracket (0380)",
       "IDArc is a simple tool (FREEWARE) to identify\r\narchives by their contents\r\n",
       "IDArc is a simple tool (FREEWARE)"},
      {"after a closing bracket (0696)", "Command Line Interface (CLI) script language\r\nfor DOS batch files\r\n",
       "Command Line Interface (CLI)"},
      {"a bracket closed that was never opened is no place",
       "Holds the help files of the program, disk 1) of the two\r\n", "Holds the help files of the program"},
      {"never after \"(c)\"", "Archive viewer v2.10 for DOS, Copyright (c) Smith Software of Texas\r\n",
       "Archive viewer v2.10 for DOS"},
  };
  // The helper's trimming lets a word such as "(CLI)" be looked up without its brackets, so the
  // bracket rows pass on the words alone; the exact comparison is what checks the brackets.
  for (const Case& c : cases) {
    const std::string description = DeriveDescription(c.member, 46, "FILE.ZIP");
    EXPECT_EQ(description, c.description) << c.what;
    ExpectTheTextsOwnWords(description, c.member, c.what);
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
  // A string ends at BEL, at ESC and a backslash, or at another escape, which is then handled in
  // its own right: after "PWNED" the colour sequence is removed too and "Disk tool" remains. The
  // byte 0x9C ends a string in 8-bit terminal codes but is the pound sign in CP437, so inside a
  // string it is skipped and in the text it is kept. Its literal is split before the 5 because the
  // hex escape would otherwise take in that digit.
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
  // Only the exact comparison is made. The shared helper searches the raw bytes, where the hidden
  // words do occur, so it would accept a control string that leaked into the description.
  for (const Case& c : cases) EXPECT_EQ(DeriveDescription(c.member, 46, "DISK.ZIP"), c.description) << c.what;
}

// CleanDizLines is the plainer step: it keeps blank lines and CP437 frame characters, which
// DeriveDescription drops from its result.
TEST(CleanDizLinesTest, LineEndsEscapesControlBytesAndTheEndOfTheText) {
  // A SAUCE record is 128 bytes long, here 7 for the identifier and version and 121 blanks as
  // filler.
  std::string sauce = "SAUCE00" + std::string(121, ' ');
  // Offset 104 holds the number of comment lines. The blank that fills it has the value 32 and
  // would announce that many.
  sauce[104] = '\0';  // no comment lines
  struct Case {
    const char* what;
    std::string member;
    std::vector<std::string> lines;
  };
  // An empty string in an expected list is a real blank line, while the end of the text adds none:
  // "A", an empty line and "B" give three entries although the input ends with CR LF. Text cut off
  // by Ctrl-Z, by a SAUCE record or by a control string that never ends also leaves no empty entry
  // behind. The literals with "A", "B" and "C" after a hex escape are split because those letters
  // are hex digits.
  const std::vector<Case> cases = {
      {"nothing", "", {}},
      {"CR LF, LF and a lone CR end a line; the last needs none", "One\r\nTwo\nThree\rFour",
       {"One", "Two", "Three", "Four"}},
      {"a blank line stays; blanks, a Tab and a no-break space at the end go", "A  \t \xFF\r\n\r\nB\r\n",
       {"A", "", "B"}},
      {"a Tab inside is a blank", "A\tB\r\n", {"A B"}},
      {"control bytes and DEL dropped, CP437 kept", "A\x01" "B\x7F" "C\xC9\xCD\xBB\r\n",
       {"ABC\xC9\xCD\xBB"}},
      {"a colour sequence goes", "\x1B[1;33mGold\x1B[0m\r\n", {"Gold"}},
      {"a control string never ended runs to the end, line ends and all",
       "Title\r\n\x1B]0;never ended\r\nLost\r\n", {"Title"}},
      {"Ctrl-Z ends the text", "Text\r\n\x1A" "After\r\n", {"Text"}},
      {"a SAUCE record is no text", "Body\r\n" + sauce, {"Body"}},
  };
  // Comparing whole vectors checks the number of lines as well as their content, so an extra blank
  // line at the end fails the row.
  for (const Case& c : cases) EXPECT_EQ(CleanDizLines(c.member), c.lines) << c.what;
}

TEST(DizDisplayLinesTest, FromTheFirstLineThatIsNotBlankUpToSixCutToTheScreen) {
  // The first two lines are blank and are skipped. The line of blocks counts as the first one
  // shown, since art is kept for display, and the title keeps its indent.
  std::string member = "\r\n   \r\n\xDB\xDB\r\n  Title\r\n" + std::string(90, 'w') + "\r\n\r\n\x1B[1m4\r\n5\r\n6\r\n";
  // Six lines are expected. The 90 letters are cut to 75, the blank line in the middle takes up
  // one of the six places, and "6" would be the seventh and is left out. The underline sequence
  // before "4" is gone without costing a place.
  std::vector<std::string> expected = {"\xDB\xDB", "  Title", std::string(75, 'w'), "", "4", "5"};
  EXPECT_EQ(DizDisplayLines(member), expected);
  // Blank lines after the last text are dropped, unlike those between two lines of text.
  EXPECT_EQ(DizDisplayLines("One\r\n\r\n\r\n"), std::vector<std::string>{"One"});
  // A text of blanks and Tabs alone has no first line to start from, so the result is an empty
  // list and not a list of empty strings.
  EXPECT_TRUE(DizDisplayLines("\r\n \t\r\n").empty());
  // The control string spans a line end, so escapes have to be removed before the text is split
  // into lines; done line by line, "TITLE" would be left over as text.
  EXPECT_EQ(DizDisplayLines("\x1B]0;PWNED\r\nTITLE\aTitle\x1B(B\r\n"), std::vector<std::string>{"Title"});
}

}  // namespace
}  // namespace taglis
