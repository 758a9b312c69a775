/*
 * Drives CheckDuplicates through a fake console: typed keys go in, and the returned outcome, the
 * keys left unread and the text on the screen rows are checked. The listings are built in memory
 * from plain lines, so no listing file is read. A large table covers name matching, both dialogs
 * and the length of the description taken over. The smaller tests pin the screen positions, the
 * repeat after a wrong answer, the refusal of a comma and the failure for a negative length. Every
 * test builds its own store and consoles, so none depends on another having run.
 */
#include "listings/duplicate_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/errors.h"
#include "test_support.h"

namespace taglis {
namespace {

using testing::FakeConsole;
using Kind = DuplicateOutcome::Kind;

// The dialog passes this question without the closing "? ", which the prompt puts on the screen
// itself, so the expected text has to include it.
const char kUploadedQuestion[] = "Use present description or add your own (P,A)? ";
const char kMasterQuestion[] = "Do you still wish to add a new listing (Y,N)? ";

// A listing line with `name` in columns 1-12 and `description` from column 34.
std::string Line(const std::string& name, const std::string& description) {
  std::string line = name;
  // Columns count from 1, so 33 characters of name and blanks put the first character of the
  // description in column 34. A name longer than 33 characters would be cut here.
  line.resize(33, ' ');
  return line + description;
}

ListingStore Store(const std::vector<std::string>& uploaded, const std::vector<std::string>& master) {
  ListingStore store = CreateListingStore();
  // The count serves as a zero-based index before it is raised, so the lines keep their given
  // order and slot 1 of the search is index 0. The count must equal the lines stored, because the
  // search stops there.
  for (const std::string& line : uploaded) store.uploadedLines[store.uploadedCount++] = MakeListingLine(line);
  for (const std::string& line : master) store.masterLines[store.masterCount++] = MakeListingLine(line);
  return store;
}

// The dialogs print from column 20, so a row read back from the screen begins with 19 blanks.
std::string Indented(const std::string& text) { return std::string(19, ' ') + text; }

TEST(CheckDuplicatesTest, Outcomes) {
  // The table rows are filled by position, so a field added or moved here shifts the values of
  // every row below.
  struct Case {
    const char* what;
    std::vector<std::string> uploaded, master;
    // Each "\r" in `typed` ends one answer. It is empty where no question should be asked.
    std::string name, typed;
    std::int16_t length;
    Kind kind;
    std::string description;
    std::string row12;  // from column 20; "" when no dialog is shown
  };
  // At 62 characters this runs past column 83, so a wrong cut shows in the last character: 46
  // characters end in J, 50 end in N.
  const std::string desc60 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Four of the five blanks pad the 8-character name to the 12-column key; the fifth belongs to
  // the message.
  const std::string uploadedSeen = "Found FILE.ZIP     listed in the uploaded files listing.";
  const std::string masterSeen = "FILE.ZIP     already present in download files listing!";
  // Descriptions are compared with their trailing blanks: "Up desc" is 7 characters, so a length
  // of 10 gives it three blanks and a length of 3 leaves "Up ". Where both listings hold the name,
  // their descriptions differ, so the result shows which one was used.
  const Case cases[] = {
      {"both listings empty", {}, {}, "FILE.ZIP    ", "", 46, Kind::GoToDescription, "", ""},
      {"named nowhere", {Line("OTHER.ZIP", "x")}, {Line("ELSE.ZIP", "y")}, "FILE.ZIP    ", "", 46,
       Kind::GoToDescription, "", ""},
      {"uploaded, P", {Line("FILE.ZIP", "Up desc")}, {}, "FILE.ZIP    ", "P\r", 10, Kind::UseListedDescription,
       "Up desc   ", uploadedSeen},
      {"uploaded, p", {Line("FILE.ZIP", "Up desc")}, {}, "FILE.ZIP    ", "p\r", 3, Kind::UseListedDescription,
       "Up ", uploadedSeen},
      {"uploaded, a", {Line("FILE.ZIP", "Up desc")}, {}, "FILE.ZIP    ", "a\r", 10, Kind::GoToDescription, "",
       uploadedSeen},
      {"uploaded, blanks around the letter", {Line("FILE.ZIP", "d")}, {}, "FILE.ZIP    ", "  A  \r", 10,
       Kind::GoToDescription, "", uploadedSeen},
      {"in both: only the uploaded dialog", {Line("FILE.ZIP", "Up")}, {Line("FILE.ZIP", "M")}, "FILE.ZIP    ",
       "A\r", 10, Kind::GoToDescription, "", uploadedSeen},
      {"in both, P", {Line("FILE.ZIP", "Up")}, {Line("FILE.ZIP", "M")}, "FILE.ZIP    ", "P\r", 2,
       Kind::UseListedDescription, "Up", uploadedSeen},
      {"the first equal line wins", {Line("FILE.ZIP", "first"), Line("FILE.ZIP", "second")}, {}, "FILE.ZIP    ",
       "P\r", 6, Kind::UseListedDescription, "first ", uploadedSeen},
      {"master, y", {}, {Line("FILE.ZIP", "M")}, "FILE.ZIP    ", "y\r", 46, Kind::GoToDescription, "", masterSeen},
      {"master, n", {}, {Line("FILE.ZIP", "M")}, "FILE.ZIP    ", "n\r", 46, Kind::SkipFile, "", masterSeen},
      {"lower case in the listing is another name", {Line("file.zip", "x")}, {Line("file.zip", "x")},
       "FILE.ZIP    ", "", 46, Kind::GoToDescription, "", ""},
      {"a blank before the name is another name", {Line(" FILE.ZIP", "x")}, {}, "FILE.ZIP    ", "", 46,
       Kind::GoToDescription, "", ""},
      {"a line holding only the name matches", {"FILE.ZIP"}, {}, "FILE.ZIP    ", "P\r", 5,
       Kind::UseListedDescription, "     ", uploadedSeen},
      {"P on a line ending before column 34", {"FILE.ZIP          12  01-01-90"}, {}, "FILE.ZIP    ", "P\r", 4,
       Kind::UseListedDescription, "    ", uploadedSeen},
      {"P with L 46 takes columns 34-79", {Line("FILE.ZIP", desc60)}, {}, "FILE.ZIP    ", "P\r", 46,
       Kind::UseListedDescription, desc60.substr(0, 46), uploadedSeen},
      {"P with L 60 stops at column 83", {Line("FILE.ZIP", desc60)}, {}, "FILE.ZIP    ", "P\r", 60,
       Kind::UseListedDescription, desc60.substr(0, 50), uploadedSeen},
      {"P with L 0 takes nothing", {Line("FILE.ZIP", desc60)}, {}, "FILE.ZIP    ", "P\r", 0,
       Kind::UseListedDescription, "", uploadedSeen},
      {"A with a negative L", {Line("FILE.ZIP", "x")}, {}, "FILE.ZIP    ", "A\r", -1, Kind::GoToDescription, "",
       uploadedSeen},
      {"the name is upper-cased in the dialog", {Line("file.zip", "x")}, {}, "file.zip    ", "A\r", 5,
       Kind::GoToDescription, "", uploadedSeen},
      {"the 12th column counts: ABCDEFGH.ZIX is not ABCDEFGH.ZIP", {Line("ABCDEFGH.ZIX", "x")},
       {Line("ABCDEFGH.ZIX", "y")}, "ABCDEFGH.ZIP", "", 46, Kind::GoToDescription, "", ""},
      {"a full 12-character name in the master listing",
       {},
       {Line("ABCDEFGH.ZIX", "y"), Line("ABCDEFGH.ZIP", "y")},
       "ABCDEFGH.ZIP", "n\r", 46, Kind::SkipFile, "", "ABCDEFGH.ZIP already present in download files listing!"},
      {"a full 12-character name in the uploaded-files listing",
       {Line("ABCDEFGH.ZIX", "not this"), Line("ABCDEFGH.ZIP", "this one")}, {}, "ABCDEFGH.ZIP", "P\r", 8,
       Kind::UseListedDescription, "this one", "Found ABCDEFGH.ZIP listed in the uploaded files listing."},
      {"a ten-character name keeps its two blanks", {Line("README.TXT", "x")}, {}, "README.TXT  ", "A\r", 5,
       Kind::GoToDescription, "", "Found README.TXT   listed in the uploaded files listing."},
  };
  for (const Case& c : cases) {
    ListingStore store = Store(c.uploaded, c.master);
    FakeConsole fake(c.typed);
    DuplicateOutcome outcome = CheckDuplicates(fake.console, c.name, store, c.length);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    EXPECT_EQ(outcome.description, c.description) << c.what;
    // A key left over would mean the dialog ended before reading the whole answer.
    EXPECT_EQ(fake.keys.remaining(), 0u) << c.what;
    // Without a dialog nothing is drawn, so there are no rows to compare.
    if (c.row12.empty()) continue;
    EXPECT_EQ(fake.Text(1), "TAGLIS 2.0c") << c.what;
    EXPECT_EQ(fake.Text(12), Indented(c.row12)) << c.what;
  }
}

TEST(CheckDuplicatesTest, QuestionsStandAtRow14Column20) {
  // Each name stands in one listing only, so one store can lead to either dialog.
  ListingStore store = Store({Line("FILE.ZIP", "x")}, {Line("MASTER.ZIP", "y")});
  FakeConsole uploaded("a\r");
  CheckDuplicates(uploaded.console, "FILE.ZIP    ", store, 10);
  // The answer appears as typed; upper-casing applies to the returned text, not to the screen.
  EXPECT_EQ(uploaded.Text(14), Indented(kUploadedQuestion + std::string("a")));
  EXPECT_EQ(uploaded.Text(15), "");

  FakeConsole master("y\r");
  CheckDuplicates(master.console, "MASTER.ZIP  ", store, 10);
  EXPECT_EQ(master.Text(12), Indented("MASTER.ZIP   already present in download files listing!"));
  EXPECT_EQ(master.Text(14), Indented(kMasterQuestion + std::string("y")));
}

// Any answer but the two letters shows the dialog again from its header;
// an answer with a bare comma is refused in place by the prompt itself.
TEST(CheckDuplicatesTest, WrongAnswersRepeatTheDialog) {
  struct Case {
    const char* what;
    bool inUploaded;
    std::string typed;
    std::string lastAnswer;
    Kind kind;
  };
  // The whole answer is compared, not its first letter, so "PA" and "Yes" are wrong answers. The
  // letters of one dialog are wrong in the other. "no\r\ry\r" goes round three times: NO, empty,
  // then Y.
  const Case cases[] = {
      {"PA, then A", true, "PA\rA\r", "A", Kind::GoToDescription},
      {"empty, then P", true, "\rP\r", "P", Kind::UseListedDescription},
      {"Y in the uploaded dialog, then a", true, "Y\ra\r", "a", Kind::GoToDescription},
      {"Yes, then N", false, "Yes\rN\r", "N", Kind::SkipFile},
      {"no, then empty, then y", false, "no\r\ry\r", "y", Kind::GoToDescription},
      {"P in the master dialog, then n", false, "P\rn\r", "n", Kind::SkipFile},
  };
  for (const Case& c : cases) {
    ListingStore store =
        c.inUploaded ? Store({Line("FILE.ZIP", "desc")}, {}) : Store({}, {Line("FILE.ZIP", "desc")});
    FakeConsole fake(c.typed);
    DuplicateOutcome outcome = CheckDuplicates(fake.console, "FILE.ZIP    ", store, 4);
    EXPECT_EQ(outcome.kind, c.kind) << c.what;
    // Proves that the wrong answers were read as well as the last one.
    EXPECT_EQ(fake.keys.remaining(), 0u) << c.what;
    // Started again from a cleared screen: only the last answer is shown.
    EXPECT_EQ(fake.Text(14), Indented((c.inUploaded ? kUploadedQuestion : kMasterQuestion) + c.lastAnswer))
        << c.what;
    EXPECT_EQ(fake.Text(15), "") << c.what;
  }
}

TEST(CheckDuplicatesTest, BareCommaIsRefusedInPlace) {
  ListingStore store = Store({Line("FILE.ZIP", "desc")}, {});
  // The comma answer stays inside the prompt, so the dialog's own loop runs once and sees only the
  // final "A".
  FakeConsole fake("P,A\rA\r");
  DuplicateOutcome outcome = CheckDuplicates(fake.console, "FILE.ZIP    ", store, 4);
  EXPECT_EQ(outcome.kind, Kind::GoToDescription);
  EXPECT_EQ(fake.Text(14), Indented(kUploadedQuestion + std::string("P,A")));
  // Row 12 and the refused answer on row 14 still stand, which shows that the header was not drawn
  // again.
  EXPECT_EQ(fake.Text(12), Indented("Found FILE.ZIP     listed in the uploaded files listing."));
  EXPECT_EQ(fake.Text(16), "Redo from start");
  // The repeated question starts at column 1, since the dialog's Locate is not run again; hence no
  // indent.
  EXPECT_EQ(fake.Text(17), kUploadedQuestion + std::string("A"));
}

// The length is checked when the description is taken over, not on entry. The same negative length
// with the answer "A" passes in the table above.
TEST(CheckDuplicatesTest, PWithNegativeLengthEndsTheRun) {
  ListingStore store = Store({Line("FILE.ZIP", "desc")}, {});
  FakeConsole fake("P\r");
  try {
    CheckDuplicates(fake.console, "FILE.ZIP    ", store, -1);
    // FAIL records the failure and returns from the test without throwing, so the catch below does
    // not swallow it.
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.message, "Illegal function call");
  }
}

}  // namespace
}  // namespace taglis
