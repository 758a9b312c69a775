/*
 * These tests feed a fake console a string of keystrokes ending in Enter, run the description
 * screen on it, and compare the returned answer with the cells left on the screen. The ruler and
 * the "no description" rows come from functions that need no console, so they are also checked
 * directly. Each screen test builds its own setup, since the maximum length shapes the ruler and
 * the batch description replaces an empty answer.
 */
#include "catalog/description_entry.h"

#include <gtest/gtest.h>

#include "catalog/diz_text.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;

// 39 characters, so the next one appended stands in column 40.
const std::string kRulerBase = "---------1---------2---------3---------";

// From 41 on, the "4" takes column 40 and maximum - 41 dashes follow: 43 gives 39 + "4" + two
// dashes + "<", 43 characters. Values outside 40 to 46 get the bare base.
TEST(DescriptionRulerTest, TailByMaximumLength) {
  struct Case {
    std::int16_t maximum;
    std::string ruler;
  };
  const Case cases[] = {
      {35, kRulerBase},
      {39, kRulerBase},
      {40, kRulerBase + "<"},
      {41, kRulerBase + "4<"},
      {42, kRulerBase + "4-<"},
      {43, kRulerBase + "4--<"},
      {44, kRulerBase + "4---<"},
      {45, kRulerBase + "4----<"},
      {46, kRulerBase + "4-----<"},
      {47, kRulerBase},
      {0, kRulerBase},
      {-1, kRulerBase},
  };
  for (const Case& c : cases) {
    std::string ruler = DescriptionRuler(c.maximum);
    EXPECT_EQ(ruler, c.ruler) << c.maximum;
    if (c.maximum >= 40 && c.maximum <= 46) {
      EXPECT_EQ(ruler.size(), static_cast<std::size_t>(c.maximum));
    }
  }
}

// Month, day and year keep their defaults, because the screen prints only the ready-made date
// text.
FileFacts Facts(const std::string& name, double size, const std::string& dateText) {
  FileFacts facts;
  facts.name = name;
  facts.size = size;
  facts.dateText = dateText;
  return facts;
}

TEST(EnterDescriptionTest, ScreenCells) {
  FakeConsole fc("A fine program\r");
  taglis::Setup setup;
  setup.maxDescriptionLength = 46;
  std::string description =
      EnterDescription(fc.console, Facts("FILE.ZIP    ", 12345, "03-09-94"), setup);
  EXPECT_EQ(description, "A fine program");
  EXPECT_EQ(fc.Text(1), "TAGLIS 2.0c");
  // Compared through Row, so that the blanks padding the name to 12 columns count too: 4 before
  // it, 8 of name, 4 of padding and one beyond.
  EXPECT_EQ(fc.Row(2).substr(0, 17), "    FILE.ZIP     ");
  // The number is printed with a blank before and after it, which together with the blank in "
  // bytes" makes two before the word.
  EXPECT_EQ(fc.Text(3), "    12345  bytes");
  EXPECT_EQ(fc.Text(4), "    03-09-94 is file creation date");
  EXPECT_EQ(fc.Text(12), "     " + kRulerBase + "4-----<");
  EXPECT_EQ(fc.Text(13), "    :A fine program");
  EXPECT_EQ(fc.Text(5), "");
  EXPECT_EQ(fc.Text(11), "");
}

TEST(EnterDescriptionTest, TypedTextStandsUnderTheRuler) {
  std::string typed(46, 'x');
  typed[45] = '!';
  FakeConsole fc(typed + "\r");
  taglis::Setup setup;
  setup.maxDescriptionLength = 46;
  EXPECT_EQ(EnterDescription(fc.console, Facts("A.B         ", 1, "01-01-00"), setup), typed);
  // The answer starts in column 6, so its 46th character stands in column 6 + 45 = 51, right under
  // the "<".
  EXPECT_EQ(fc.console.screen.At(12, 51), '<');
  EXPECT_EQ(fc.console.screen.At(13, 51), '!');
  EXPECT_EQ(fc.console.screen.At(12, 6), '-');
  EXPECT_EQ(fc.console.screen.At(13, 6), 'x');
}

// Only a truly empty answer falls back to the batch description, which may itself be empty.
TEST(EnterDescriptionTest, Answers) {
  struct Case {
    std::string typed;
    std::string batch;
    std::string description;
  };
  const Case cases[] = {
      {"", "Uploaded by a caller", "Uploaded by a caller"},
      {"", "", ""},
      {"   ", "batch", "   "},                       // blanks are an answer
      {" Lead, \"quoted\" ", "batch", " Lead, \"quoted\" "},
      {std::string(60, 'y'), "batch", std::string(60, 'y')},  // no length limit here
  };
  for (const Case& c : cases) {
    FakeConsole fc(c.typed + "\r");
    taglis::Setup setup;
    setup.maxDescriptionLength = 40;
    setup.batchDescription = c.batch;
    EXPECT_EQ(EnterDescription(fc.console, Facts("ZERO.DAT    ", 0, "12-31-07"), setup),
              c.description);
    EXPECT_EQ(fc.Text(3), "    0  bytes");
  }
}

TEST(EnterDescriptionTest, ArchiveLinesAboveTheRulerAndTheDescriptionTyped) {
  FakeConsole fc("\r");
  taglis::Setup setup;
  setup.maxDescriptionLength = 46;
  // Six lines fill rows 6 to 11 and leave no gap above the ruler; 75 characters from column 6
  // reach column 80.
  DescriptionOffer offer{{"\xC9\xCD\xBB SUPER TETRIS", "The falling-blocks game", std::string(75, 'w'), "4", "5", "6"},
                         "SUPER TETRIS The falling-blocks game"};
  EXPECT_EQ(EnterDescription(fc.console, Facts("TETRIS.ZIP  ", 9, "03-09-94"), setup, offer),
            "SUPER TETRIS The falling-blocks game");
  EXPECT_EQ(fc.Text(5), "");
  EXPECT_EQ(fc.Text(6), "     \xC9\xCD\xBB SUPER TETRIS");
  EXPECT_EQ(fc.Text(7), "     The falling-blocks game");
  EXPECT_EQ(fc.Row(8), "     " + std::string(75, 'w'));
  EXPECT_EQ(fc.Text(11), "     6");
  EXPECT_EQ(fc.Text(12), "     " + kRulerBase + "4-----<");
  EXPECT_EQ(fc.Text(13), "    :SUPER TETRIS The falling-blocks game");
  // The first frame already shows the typed answer, the cursor behind it.
  ASSERT_EQ(fc.renderer.frames.size(), 1u);
  EXPECT_EQ(fc.renderer.frames[0].row, 13);
  // The offered text has 36 characters in columns 6 to 41, so the cursor waits in column 42.
  EXPECT_EQ(fc.renderer.frames[0].column, 42);
}

TEST(EnterDescriptionTest, AnEditedOrErasedOfferIsTheAnswer) {
  taglis::Setup setup;
  setup.maxDescriptionLength = 46;
  setup.batchDescription = "New upload";
  DescriptionOffer offer{{"Disk tool"}, "Disk tool"};
  // Keys typed go on from the end of the offered text.
  FakeConsole edited("s v2\r");
  EXPECT_EQ(EnterDescription(edited.console, Facts("DT.ZIP      ", 9, "03-09-94"), setup, offer), "Disk tools v2");
  // Escape clears the offered text, so Enter then gives the batch description and not the offer.
  FakeConsole erased("\x1B\r");
  EXPECT_EQ(EnterDescription(erased.console, Facts("DT.ZIP      ", 9, "03-09-94"), setup, offer), "New upload");
}

// An archive that gives no description says why, in the archive lines'
// rows, the answer left empty; a long reason goes on over the next rows,
// broken at blanks, and a control byte in it is shown, not sent.
TEST(EnterDescriptionTest, NoDescriptionShowsWhyAboveTheRuler) {
  taglis::Setup setup;
  setup.maxDescriptionLength = 46;
  setup.batchDescription = "New upload";
  FakeConsole fc("\r");
  EXPECT_EQ(EnterDescription(fc.console, Facts("TEXT.ZIP    ", 9, "03-09-94"), setup,
                             NoDescriptionOffer("archive not readable: Unrecognized archive format")),
            "New upload");
  EXPECT_EQ(fc.Text(5), "");
  EXPECT_EQ(fc.Text(6), "     No description: archive not readable: Unrecognized archive format");
  EXPECT_EQ(fc.Text(7), "");
  EXPECT_EQ(fc.Text(13), "    :");

  // Control bytes are expanded before the rows are cut, so each counts as four characters. The
  // first row ends at the blank before the 70 letters, as they would not fit whole behind it.
  const std::string longWhy = "archive not readable: " + std::string(70, 'w') + " \x1B]0;title\a end";
  EXPECT_EQ(NoDescriptionOffer(longWhy).lines,
            (std::vector<std::string>{"No description: archive not readable:", std::string(70, 'w'),
                                      "\\x1B]0;title\\x07 end"}));
  EXPECT_EQ(NoDescriptionOffer("").lines, std::vector<std::string>{"No description: no FILE_ID.DIZ"});
  // A word with no blank is cut at the row width, and text beyond the last row is dropped.
  EXPECT_EQ(NoDescriptionOffer(std::string(500, 'z')).lines.size(), kDizDisplayLines);
  for (const std::string& line : NoDescriptionOffer(std::string(500, 'z')).lines)
    EXPECT_LE(line.size(), kDizDisplayColumns);
  EXPECT_EQ(NoDescriptionOffer("no FILE_ID.DIZ").typed, "");
}

}  // namespace
}  // namespace taglis
