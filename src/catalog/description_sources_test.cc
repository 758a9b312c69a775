/*
 * Checks the readers of upload descriptions mainly through tables of cases: a row pairs an input
 * with the whole result expected, and a loop calls the reader and names the row that fails. The
 * rules for name keys are tested on their own and again through the three readers, which turn
 * names into keys by the same function. One test compares real listings from a folder and is
 * skipped when the first of them can't be read; another feeds pseudo-random bytes to the readers
 * and checks rules that hold for any input. The tests share no state, so their order doesn't
 * matter.
 */
#include "catalog/description_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace taglis {
namespace {

// An empty expected key means the name is passed over. The rows reach different checks: "A.B.C"
// splits at its first dot into "A" and "B.C", whose three characters pass the length test, so it
// is the second dot that rules it out. "NAME." has an empty extension, and the key then drops the
// dot, so that it matches "NAME".
TEST(DescriptionKeyTest, EightDotThreeNamesUpperCasedOthersPassedOver) {
  const std::pair<const char*, const char*> cases[] = {
      {"FOO.ZIP", "FOO.ZIP"},
      {"foo.zip", "FOO.ZIP"},
      {"Readme", "README"},
      {"12345678.123", "12345678.123"},
      {"LIB4-HLP.LBR", "LIB4-HLP.LBR"},
      {"64X32I.BEE", "64X32I.BEE"},
      {"\x82T\x82.ZIP", "\x82T\x82.ZIP"},  // CP437 letters are left as they are
      {"TRUCKIN-.SFX", "TRUCKIN-.SFX"},
      {"NAME.", "NAME"},
      {"", ""},
      {"123456789.ZIP", ""},  // base too long
      {"FOO.ZIPX", ""},       // extension too long
      {"A.B.C", ""},          // two dots
      {"..", ""},
      {"..\\FOO.ZIP", ""},
      {"FOO..ZIP", ""},
      {"DIR/FOO.ZIP", ""},
      {"DIR\\FOO.ZIP", ""},
      {"C:FOO.ZIP", ""},
      {".ZIP", ""},
      {"F*.ZIP", ""},
      {"F?O.ZIP", ""},
      {"LONG NAME.TXT", ""},
      {"A\x01.ZIP", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(DescriptionKey(name), key) << name;
}

TEST(ParseTicTest, TheFilesNameDescriptionAndCrc) {
  struct Case {
    const char* what;
    std::string bytes;
    // Empty when the file as a whole must give nothing; a record whose `crc` is empty stands for a
    // file that is accepted but has no usable CRC.
    std::optional<TicRecord> record;
  };
  // The Ctrl-Z row splits its literal after "\x1A" because a hex escape takes in all hex digits
  // that follow: joined to "Desc", it would swallow the "De". The CRC rows mark the limits: eight
  // digits such as FFFFFFFF fill 32 bits, while nine are refused before any conversion is tried.
  const Case cases[] = {
      {"Desc only",
       "Area BFDS\r\nOrigin 2:280/901\r\nFile ACLK12.ZIP\r\nDesc ACLOCK shows the time in a corner\r\n"
       "Pw SECRET\r\n",
       TicRecord{"ACLK12.ZIP", "ACLOCK shows the time in a corner", std::nullopt}},
      {"LDesc lines in order, before Desc",
       "File WIZ41.ZIP\r\nDesc WIZ v4.1 file finder\r\nLDesc WIZ v4.1 is a lightning fast, multi-disk\r\n"
       "LDesc file finder. Supports full Wildcards.\r\n",
       TicRecord{"WIZ41.ZIP", "WIZ v4.1 is a lightning fast, multi-disk\nfile finder. Supports full Wildcards.",
                 std::nullopt}},
      {"several Desc lines", "File A.ZIP\nDesc First part\nDesc second part\n",
       TicRecord{"A.ZIP", "First part\nsecond part", std::nullopt}},
      {"lower-case keywords and name", "file aclk12.zip\r\ndesc A clock\r\ncrc 0BADF00D\r\n",
       TicRecord{"ACLK12.ZIP", "A clock", 0x0BADF00Du}},
      {"upper-case keywords, tabs, blanks at the ends",
       "  FILE\tACLK12.ZIP  \r\nDESC\t  A clock  \r\nCRC 1a2b\r\n", TicRecord{"ACLK12.ZIP", "A clock", 0x1A2Bu}},
      {"a CRC that is no hex is none", "File A.ZIP\r\nDesc x\r\nCrc 12G4\r\n",
       TicRecord{"A.ZIP", "x", std::nullopt}},
      {"a CRC of more than eight digits is none", "File A.ZIP\r\nDesc x\r\nCrc 123456789\r\n",
       TicRecord{"A.ZIP", "x", std::nullopt}},
      {"the first File line counts", "File A.ZIP\r\nFile B.ZIP\r\nDesc x\r\n",
       TicRecord{"A.ZIP", "x", std::nullopt}},
      {"a Ctrl-Z ends it",
       "File A.ZIP\r\nDesc x\r\n\x1A"
       "Desc hidden\r\nCrc 1\r\n",
       TicRecord{"A.ZIP", "x", std::nullopt}},
      {"no description", "File A.ZIP\r\nCrc FFFFFFFF\r\n", TicRecord{"A.ZIP", "", 0xFFFFFFFFu}},
      {"keywords are whole words", "Filename A.ZIP\r\nDescription x\r\n", std::nullopt},
      {"no File line", "Desc x\r\nCrc 1\r\n", std::nullopt},
      {"a name that walks up", "File ..\\..\\AUTOEXEC.BAT\r\nDesc x\r\n", std::nullopt},
      {"a name with a path", "File /etc/passwd\r\nDesc x\r\n", std::nullopt},
      {"a long name", "File A_LONG_FILE_NAME.ZIP\r\nDesc x\r\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<TicRecord> record = ParseTic(c.bytes);
    // A fatal check, since the lines below dereference both records: once it passes, either both
    // hold a value or neither does, and the `continue` deals with the second case.
    ASSERT_EQ(record.has_value(), c.record.has_value()) << c.what;
    if (!record) continue;
    EXPECT_EQ(record->fileName, c.record->fileName) << c.what;
    EXPECT_EQ(record->description, c.record->description) << c.what;
    EXPECT_EQ(record->crc, c.record->crc) << c.what;
  }
}

TEST(ParseFilesBbsTest, TheFormsInUse) {
  struct Case {
    const char* what;
    std::string bytes;
    // The complete table expected, so a name that should have been passed over makes the case fail
    // just as a missing one does.
    DescriptionTable table;
  };
  // Columns are dropped only when a date or time is among them. In "11 DOS utilities" the 11 could
  // be a size, but "DOS" ends the columns with no date seen, so the text is kept whole. In the
  // DOOM19S row the date, time, size and count all go, and "DOOM" is the first word kept. "===
  // Games ===" differs from a blank line: it opens an entry with an empty key, which collects the
  // line after it and is then dropped.
  const Case cases[] = {
      {"a name then the description, padded or after one blank",
       "ANY4.LBR     Position-independent code linker/loader.\r\nA.ZIP Short one\r\n",
       {{"ANY4.LBR", "Position-independent code linker/loader."}, {"A.ZIP", "Short one"}}},
      {"size and date columns",
       "MOVHEX.LBR   11648 05-13-92 Changes the load location of a .HEX file.\r\n",
       {{"MOVHEX.LBR", "Changes the load location of a .HEX file."}}},
      {"size, date and a bar",
       "AIRPORT.ARC  8,128 03/23/93 | C=128 Your the AirTraffic Controller\r\n",
       {{"AIRPORT.ARC", "C=128 Your the AirTraffic Controller"}}},
      {"date, time, size and a download count",
       "DOOM19S.ZIP  12-15-94  10:30p  2,393,211  [12] DOOM v1.9 shareware\r\n",
       {{"DOOM19S.ZIP", "DOOM v1.9 shareware"}}},
      {"a description that starts with a number keeps it",
       "UTILS.ZIP 11 DOS utilities\r\n",
       {{"UTILS.ZIP", "11 DOS utilities"}}},
      {"continuation lines of blanks, a bar or a plus",
       "WIZ41.ZIP  WIZ v4.1 is a lightning fast, multi-disk\r\n"
       "                 file finder.\r\n"
       "           | Supports full Wildcards.\r\n"
       "+ Scans multiple disks.\r\n"
       "|Freeware\r\n",
       {{"WIZ41.ZIP",
         "WIZ v4.1 is a lightning fast, multi-disk\nfile finder.\nSupports full Wildcards.\nScans multiple "
         "disks.\n"
         "Freeware"}}},
      {"the whole description on continuation lines",
       "ACLK12.ZIP    03-04-95 12:00   14,336\r\n"
       "   ACLOCK is a small TSR program that shows real\r\n"
       "   time in the upper right corner.\r\n"
       "BARE.ZIP      03-04-95 12:00   2,000\r\n",
       {{"ACLK12.ZIP", "ACLOCK is a small TSR program that shows real\ntime in the upper right corner."}}},
      {"headers and comments before the first entry, even when they start with blanks",
       " CP/M CDROM, Sep. 1994.  Walnut Creek CDROM.\r\n"
       " -------------------------------------------\r\n"
       "| Area 5: utilities\r\n"
       "+ uploads welcome\r\n"
       " path: \\beehive\\basic\r\n"
       "BASE11.MWB   converts between number bases (2 to 36)\r\n",
       {{"BASE11.MWB", "converts between number bases (2 to 36)"}}},
      {"a name with no description gives none",
       "3-DIM.MWB    \r\nBLANK1.CST   as above\r\n",
       {{"BLANK1.CST", "as above"}}},
      {"a blank line ends an entry",
       "A.ZIP first\r\n\r\n   not part of A\r\nB.ZIP second\r\n",
       {{"A.ZIP", "first"}, {"B.ZIP", "second"}}},
      {"a comment line ends an entry",
       "A.ZIP first\r\n=== Games ===\r\n   not part of A\r\n",
       {{"A.ZIP", "first"}}},
      {"a Ctrl-Z ends the file",
       "A.ZIP first\r\n   more\r\n\x1A"
       "B.ZIP hidden\r\n",
       {{"A.ZIP", "first\nmore"}}},
      {"LF and lone CR line ends",
       "A.ZIP first\n  more\rB.ZIP second",
       {{"A.ZIP", "first\nmore"}, {"B.ZIP", "second"}}},
      {"lower-case names are keyed upper-cased",
       "readme.txt Read me first\r\n",
       {{"README.TXT", "Read me first"}}},
      {"the first entry of a name counts", "A.ZIP first\r\nA.ZIP again\r\n", {{"A.ZIP", "first"}}},
      {"names with .. or a separator are passed over, their continuation lines too",
       "..\\..\\CONFIG.SYS Boot file\r\n   more of it\r\nSUB/A.ZIP in a folder\r\nC:\\A.ZIP on a drive\r\n"
       "A.ZIP kept\r\n",
       {{"A.ZIP", "kept"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFilesBbs(c.bytes), c.table) << c.what;
}

TEST(ParseDescriptIonTest, NamesAndQuotedLongNames) {
  struct Case {
    const char* what;
    std::string bytes;
    DescriptionTable table;
  };
  // Two rows give an empty result by different ways: "A.ZIP" has nothing after the name and its
  // line is skipped, while "B.ZIP  " has blanks that trim to an empty text, which is not stored.
  // "a.zip second" is lost because its key is upper-cased before the table is asked, and the table
  // keeps the entry it already has.
  const Case cases[] = {
      {"a name, a blank, the description",
       "CCPR8612.LBR Better CCP for CP/M-86\r\nlu86-2.lbr Library Utility for CP/M-86\r\n",
       {{"CCPR8612.LBR", "Better CCP for CP/M-86"}, {"LU86-2.LBR", "Library Utility for CP/M-86"}}},
      {"a tab and blanks at the ends", "A.ZIP\t  Spaced out  \r\n", {{"A.ZIP", "Spaced out"}}},
      {"a quoted name of 8.3 form", "\"README.TXT\" Read me first\r\n", {{"README.TXT", "Read me first"}}},
      {"quoted long names are passed over",
       "\"Long File Name.txt\" A long one\r\n\"My Documents\\a.zip\" In a folder\r\nB.ZIP kept\r\n",
       {{"B.ZIP", "kept"}}},
      {"a quote never closed", "\"A.ZIP Open quote\r\nB.ZIP kept\r\n", {{"B.ZIP", "kept"}}},
      {"a Ctrl-D ends the description", "A.ZIP Seen\x04\xC2hidden data\r\n", {{"A.ZIP", "Seen"}}},
      {"a Ctrl-Z ends the file",
       "A.ZIP first\r\n\x1A"
       "B.ZIP hidden\r\n",
       {{"A.ZIP", "first"}}},
      {"a name alone gives none", "A.ZIP\r\nB.ZIP  \r\n", {}},
      {"the first line of a name counts", "A.ZIP first\r\na.zip second\r\n", {{"A.ZIP", "first"}}},
      {"names with .. or a separator are passed over",
       "..\\AUTOEXEC.BAT x\r\n/etc/passwd x\r\nC:\\A.ZIP x\r\n\"..\" x\r\n",
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDescriptIon(c.bytes), c.table) << c.what;
}

// The shared real files, when they are there: every entry of each form.
TEST(ParseFilesBbsTest, RealFilesOfTheEra) {
  const char* folder = std::getenv("TAGLIS_LISTING_EXAMPLES");
  // `getenv` gives a null pointer when the variable is unset, and a std::string must not be built
  // from one, so the default folder is chosen first.
  const std::string dir = folder ? folder : "/work/shared/listing-examples";
  // Binary mode keeps CR LF and Ctrl-Z as they stand in the file, which the parsers need to see
  // for themselves. A file that can't be opened gives an empty string, not an error.
  auto read = [&](const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  };
  const std::string beehive = read("BEEHIVE_BASIC_FILES.BBS");
  // Only this first file decides on skipping. Once it is there, the others are expected too: a
  // missing one would parse to an empty table and fail the comparisons below.
  if (beehive.empty()) GTEST_SKIP() << "no " << dir;
  DescriptionTable table = ParseFilesBbs(beehive);
  // The size is checked before the lookups because `operator[]` adds an empty entry for a name it
  // doesn't find. For the same reason absent names are tested with `count`, which adds nothing.
  EXPECT_EQ(table.size(), 15u);  // the entries with a description; the header lines start with blanks
  EXPECT_EQ(table["BASE11.MWB"], "converts between number bases (2 to 36)");
  EXPECT_EQ(table.count("3-DIM.MWB"), 0u);

  table = ParseFilesBbs(read("ENTERPRS_C128_GAMES_FILES.BBS"));
  EXPECT_EQ(table["AIRPORT.ARC"], "C=128 Your the AirTraffic Controller");
  EXPECT_EQ(table["TTRS80EV.SDA"], "NEWEST version of 80 column tetris for");
  EXPECT_EQ(table.count("BATLSHIP.SFX"), 0u);

  table = ParseFilesBbs(read("JSAGE_ZSUS_PROGPACK_FILES.BBS"));
  EXPECT_EQ(table["MOVHEX.LBR"], "Changes the load location of a .HEX file.");
  EXPECT_EQ(table["ANY4.LBR"], "Position-independent code linker/loader.");

  table = ParseDescriptIon(read("BEEHIVE_BASIC_DESCRIPT.ION"));
  EXPECT_EQ(table.size(), 15u);
  // The FILES.BBS is parsed again here, as `table` has held other listings since.
  EXPECT_EQ(table, ParseFilesBbs(beehive));  // the same folder's two listings agree
}

TEST(DescriptionFromTextTest, TheDizRuleOverASourcesText) {
  struct Case {
    const char* what;
    std::string text;
    std::string line;
  };
  // All cases use a width of 46. The ACLOCK text is cut after 30 characters although "It shows
  // real" would still fit in 44, so a sentence end is preferred to a fuller line. The last row has
  // its comma at column 13, short of half the width (23), and is cut at a word instead: "80x24"
  // ends at 41, and "ADM3a" would reach 47. "version" becomes "v" even in a text of 27 characters
  // that fits as it is.
  const Case cases[] = {
      {"one line that fits", "Position-independent code linker/loader.",
       "Position-independent code linker/loader."},
      {"lines joined as running text and cut at a sentence end",
       "ACLOCK is a small TSR program. It shows\nreal time in the upper right corner",
       "ACLOCK is a small TSR program."},
      {"a word broken at a line end made whole", "Clay's Utilities for DOS Batch Proces-\nses include tools",
       "Clay's Utilities for DOS Batch Processes"},
      {"the abbreviation before a number", "Fractal viewer, version 1.3", "Fractal viewer, v1.3"},
      {"a long DESCRIPT.ION line cut at the sentence end after a bracket",
       "RunM's at 20000D (i think). Installs small character set.", "RunM's at 20000D (i think)."},
      {"a comma before half the width is no place to cut: the cut at a word",
       "RunM at 900H, lets you swap between 80x24 ADM3a (OUT#4) and normal Basic video",
       "RunM at 900H, lets you swap between 80x24"}};
  for (const Case& c : cases) EXPECT_EQ(DescriptionFromText(c.text, 46, "FILE.ZIP"), c.line) << c.what;
}

// Whatever the bytes, every name a reader gives is a key of its own form:
// never a path, never a name that walks out of the upload directory.
TEST(DescriptionSourcesTest, AnyBytesGiveOnlyKeysOfEightDotThreeForm) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated. The numbers
  // are reduced with `%` because the library's distributions may differ between implementations,
  // while the generator's own output does not.
  std::mt19937 random(28);
  // Weighted towards bytes the parsers act on: blanks, line ends, separators, quotes, both end
  // marks and the letters of the .TIC keywords. The second literal is added with `+` so that its
  // "F" isn't read as part of the "\x04" escape.
  const std::string alphabet = std::string("AZaz09 .\\/:\"|+-\t\r\n\x1A\x04") + "FileDescLDescCrc";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    const int length = static_cast<int>(random() % 200);
    for (int i = 0; i < length; ++i) {
      // One byte in four, on average, is drawn from all 256 values, which brings in NUL and the
      // upper half of CP437; the rest come from the alphabet.
      bytes += random() % 4 == 0 ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    for (const DescriptionTable& table : {ParseFilesBbs(bytes), ParseDescriptIon(bytes)}) {
      for (const auto& [key, text] : table) {
        // A proper key is its own key. A name with a path would come back empty and one with small
        // letters would come back changed, so either would show here.
        EXPECT_EQ(DescriptionKey(key), key) << bytes;
        EXPECT_FALSE(text.empty()) << bytes;
      }
    }
    if (std::optional<TicRecord> record = ParseTic(bytes)) {
      // The description isn't checked for text as in the tables above, because a .TIC file without
      // one still gives a record.
      EXPECT_EQ(DescriptionKey(record->fileName), record->fileName);
    }
  }
}

TEST(Crc32Test, TheCheckValueAndSlices) {
  // With no bytes the start value comes back unchanged.
  EXPECT_EQ(Crc32(""), 0u);
  // The published check value of this CRC: its result for the nine digits "123456789".
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  // Passing the CRC of "1234" as the start must give the CRC of the whole text. `Crc32` relies on
  // the same property when it feeds zlib slices of 1 GiB, which a test could reach only with a
  // huge text.
  EXPECT_EQ(Crc32("56789", Crc32("1234")), 0xCBF43926u);
}

}  // namespace
}  // namespace taglis
