// Micro-benchmarks of the steps a run repeats per file, over full-sized
// inputs: two listings of 1200 lines, a category file of 224 codes, 1000
// records. Run `build/taglis_bench`; nothing here is run by the tests.
//
// Implementation details: the console is wired to a renderer that shows
// nothing, a fake clock and a key source that repeats one answer forever, so
// a step that asks a question (a duplicate dialog, the category code) is
// timed with its screen writing and its answer, as the program runs it. The
// files are real files in a temporary directory, read and written through
// the program's own text-file layer.

#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive_builders.h"
#include "catalog/archive_description.h"
#include "catalog/diz_text.h"
#include "catalog/category_chooser.h"
#include "catalog/description_sources.h"
#include "catalog/directory_scan.h"
#include "platform/file_facts.h"
#include "check/board_check.h"
#include "runtime/answer_parser.h"
#include "runtime/console.h"
#include "platform/screen.h"
#include "board/setup_file.h"
#include "runtime/text_file.h"
#include "listings/duplicate_check.h"
#include "listings/listing_record.h"
#include "listings/listing_store.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/keys.h"
#include "platform/renderer.h"
#include "support/fake_clock.h"

namespace taglis {
namespace {

constexpr int kNames = 1000;
constexpr int kRecords = 1000;

// The same answer typed again and again: Enter after each.
class RepeatingKeys : public KeySource {
 public:
  explicit RepeatingKeys(std::string answer) : answer_(std::move(answer)) {}
  Key NextKey() override {
    if (next_ == answer_.size()) {
      next_ = 0;
      return Key::Of(KeyKind::Enter);
    }
    return Key::Char(static_cast<std::uint8_t>(answer_[next_++]));
  }
  void DiscardPending() override {}

 private:
  std::string answer_;
  std::size_t next_ = 0;
};

// A board directory that lives as long as the benchmark.
class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "taglis-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::perror("mkdtemp");
    path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A console over a renderer that shows nothing and a clock that never waits,
// answering every question with `answer`.
struct BenchConsole {
  explicit BenchConsole(const std::string& answer) : keys(answer) {
    files.fs = &fs;
    files.env = [](const std::string&) { return std::optional<std::string>(); };
    console.io.renderer = &renderer;
    console.io.keys = &keys;
    console.io.clock = &clock;
    console.io.inputRedirected = true;
    console.io.outputRedirected = true;
    console.files = &files;
  }
  BenchConsole(const BenchConsole&) = delete;

  RepeatingKeys keys;
  NullRenderer renderer;
  FakeClock clock;
  RealFileSystem fs;
  TextFiles files;
  Console console;
};

// File names NAME0000.ZIP, NAME0001.ZIP, ... for the listings and the keys.
std::string FileName(const std::string& stem, int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%04d.ZIP", stem.c_str(), number % 10000);
  return text;
}

// A full listing line for `name`: 12 + 2 + 7 + 2 + 8 + 2 columns, a 46-column
// description and a 3-byte code, as a board's master listing holds them.
std::string ListingText(const std::string& name, int number) {
  FileFacts facts;
  facts.name = name;
  facts.name.resize(12, ' ');
  facts.size = 1000 + number * 37;
  facts.dateText = "03-15-90";
  return BuildListingRecord(facts, "Description of file number " + std::to_string(number), "UTL", 46);
}

std::string ListingFile(const std::string& stem) {
  std::string bytes;
  for (int i = 0; i < kMaxListingLines; ++i) bytes += ListingText(FileName(stem, i), i) + "\r\n";
  return bytes;
}

std::string CategoryFile(int codes) {
  std::string bytes;
  for (int i = 0; i < codes; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "C%02d", i % 100);
    bytes += std::to_string(i + 1) + "," + code + ",Category number " + std::to_string(i + 1) + "\r\n";
  }
  return bytes;
}

Setup BoardSetup(const BenchDir& dir) {
  Setup setup;
  setup.maxDescriptionLength = 46;
  setup.masterListingPath = dir / "MASTER.LST";
  setup.uploadedListingPath = dir / "UPLOADS.LST";
  setup.operatingMode = "1";
  setup.categoryFilePath = dir / "DIR.CAT";
  setup.batchDescription = "New upload - no description";
  setup.defaultCategory = "NEW";
  setup.defaultExtension = "ZIP";
  return setup;
}

// Both full listings read from disk into the store.
void BM_LoadListings(benchmark::State& state) {
  BenchDir dir;
  Setup setup = BoardSetup(dir);
  WriteBytes(setup.uploadedListingPath, ListingFile("UPL"));
  WriteBytes(setup.masterListingPath, ListingFile("MAS"));
  BenchConsole bench("");
  ListingStore store = CreateListingStore();
  for (auto _ : state) {
    LoadListings(store, bench.files, setup);
    benchmark::DoNotOptimize(store.masterCount);
  }
  if (store.uploadedCount != kMaxListingLines || store.masterCount != kMaxListingLines)
    state.SkipWithError("the listings did not load whole");
  state.SetItemsProcessed(state.iterations() * 2 * kMaxListingLines);
}
BENCHMARK(BM_LoadListings)->Unit(benchmark::kMicrosecond);

// 1000 names looked up in both full tables. A hit shows its dialog and takes
// the answer that goes on to the description ("A" for the uploaded-files
// listing, "Y" for the master listing); a miss shows nothing.
enum class Lookup { UploadedFirstSlot, UploadedLastSlot, MasterLastSlot, Miss };

void BM_CheckDuplicates(benchmark::State& state, Lookup lookup) {
  ListingStore store = CreateListingStore();
  for (int i = 0; i < kMaxListingLines; ++i) {
    store.uploadedLines[i] = MakeListingLine(ListingText(FileName("UPL", i), i));
    store.masterLines[i] = MakeListingLine(ListingText(FileName("MAS", i), i));
  }
  store.uploadedCount = store.masterCount = kMaxListingLines;

  std::string name;
  std::string answer = "A";
  switch (lookup) {
    case Lookup::UploadedFirstSlot: name = FileName("UPL", 0); break;
    case Lookup::UploadedLastSlot: name = FileName("UPL", kMaxListingLines - 1); break;
    case Lookup::MasterLastSlot: name = FileName("MAS", kMaxListingLines - 1); answer = "Y"; break;
    case Lookup::Miss: name = FileName("NEW", 0); break;
  }
  name.resize(12, ' ');
  BenchConsole bench(answer);
  for (auto _ : state) {
    for (int i = 0; i < kNames; ++i) {
      DuplicateOutcome outcome = CheckDuplicates(bench.console, name, store, 46);
      benchmark::DoNotOptimize(outcome);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK_CAPTURE(BM_CheckDuplicates, uploaded_first_slot, Lookup::UploadedFirstSlot)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckDuplicates, uploaded_last_slot, Lookup::UploadedLastSlot)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckDuplicates, master_last_slot, Lookup::MasterLastSlot)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CheckDuplicates, miss, Lookup::Miss)->Unit(benchmark::kMicrosecond);

// 1000 records built and appended to a master listing started anew, each
// written out at once as the program does; the open and the close are timed
// with them (the close's fsync is not asked for here).
void BM_BuildAndWriteRecords(benchmark::State& state) {
  BenchDir dir;
  const std::string path = dir / "MASTER.LST";
  BenchConsole bench("");
  std::vector<FileFacts> facts(kRecords);
  for (int i = 0; i < kRecords; ++i) {
    facts[i].name = FileName("NEW", i);
    facts[i].name.resize(12, ' ');
    facts[i].size = 1000 + i * 997;
    facts[i].dateText = "06-30-24";
  }
  const std::string description = "A description of a typical length, 40 ch";
  for (auto _ : state) {
    TextFile master = OpenForWriting(bench.files, path);
    for (const FileFacts& f : facts) {
      benchmark::DoNotOptimize(BuildListingRecord(f, description, "UTL", 46));
      WriteListingRecord(bench.console, bench.files, master, f, description, "UTL", 46);
    }
    CloseFile(bench.files, master);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BuildAndWriteRecords)->Unit(benchmark::kMillisecond);

// The category file of 224 codes read and laid out on the screen, then the
// code typed.
void BM_ChooseCategory(benchmark::State& state) {
  BenchDir dir;
  Setup setup = BoardSetup(dir);
  WriteBytes(setup.categoryFilePath, CategoryFile(kMaxCategoryCodes));
  BenchConsole bench("UTL");
  for (auto _ : state) {
    std::optional<std::string> code = ChooseCategory(bench.console, bench.files, setup);
    if (!code) state.SkipWithError("the chooser refused the category file");
    benchmark::DoNotOptimize(code);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChooseCategory)->Unit(benchmark::kMicrosecond);

// `taglis --check` of a large board: two listings of 20,000 lines, 224
// codes, a download directory of 10,000 files (half of the master listing's
// names) and an empty upload directory. Both listings are longer than a run
// takes and half the master's files are gone, so the report has 8 lines:
// the work is the reading, not the writing of the report.
void BM_CheckBoard(benchmark::State& state) {
  constexpr int kCheckLines = 20000;
  constexpr int kCheckFiles = 10000;
  BenchDir dir;
  auto name = [](char stem, int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%07d.ZIP", stem, number);
    return std::string(text);
  };
  std::string master, uploaded;
  for (int i = 0; i < kCheckLines; ++i) {
    master += ListingText(name('M', i), i) + "\r\n";
    uploaded += ListingText(name('U', i), i) + "\r\n";
  }
  WriteBytes(dir / "MASTER.LST", master);
  WriteBytes(dir / "UPLOADS.LST", uploaded);
  std::string codes;
  for (int i = 0; i < kMaxCategoryCodes; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", i);
    codes += std::to_string(i + 1) + "," + code + ",\"Category number " + std::to_string(i + 1) + "\"\r\n";
  }
  WriteBytes(dir / "DIR.CAT", codes);
  std::filesystem::create_directory(dir / "DL");
  std::filesystem::create_directory(dir / "UP");
  for (int i = 0; i < kCheckFiles; ++i) WriteBytes(dir / ("DL/" + name('M', i)), "x");
  WriteBytes(dir / "TAGLIS.CFG", " 46 \r\n" + dir / "MASTER.LST" + "\r\n" + dir / "UPLOADS.LST" + "\r\n1\r\n" +
                                     dir / "DIR.CAT" + "\r\n" + dir / "DL/" + "\r\n" + dir / "UP/" +
                                     "\r\nNew upload\r\n000\r\nZIP\r\n");
  RealFileSystem fs;
  EnvironmentLookup env = [](const std::string&) { return std::optional<std::string>(); };
  for (auto _ : state) {
    std::vector<Finding> findings = CheckBoard(fs, env, dir / "TAGLIS.CFG");
    state.counters["findings"] = static_cast<double>(findings.size());
    benchmark::DoNotOptimize(findings);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckBoard)->Unit(benchmark::kMillisecond);

// The directory scan of an upload directory of 10,000 pairs of names that
// differ only in letter case (F0000001.ZIP and f0000001.zip, ...): each
// pair is one listing key, so the scan visits one name of each and passes
// over the other, and 20,000 files are listed and looked at per search.
void BM_ScanCasePairs(benchmark::State& state) {
  constexpr int kPairs = 10000;
  BenchDir dir;
  std::filesystem::create_directory(dir / "UP");
  for (int i = 0; i < kPairs; ++i) {
    char upper[16], lower[16];
    std::snprintf(upper, sizeof upper, "F%07d.ZIP", i);
    std::snprintf(lower, sizeof lower, "f%07d.zip", i);
    WriteBytes(dir / ("UP/" + std::string(upper)), "x");
    WriteBytes(dir / ("UP/" + std::string(lower)), "x");
  }
  RealFileSystem fs;
  EnvironmentLookup env = [](const std::string&) { return std::optional<std::string>(); };
  for (auto _ : state) {
    DirectoryScan scan;
    std::size_t visited = 0;
    for (std::int16_t found = FindFirst(scan, fs, env, dir / "UP/*.ZIP", 0); found == 0; found = FindNext(scan))
      ++visited;
    state.counters["visited"] = static_cast<double>(visited);
    state.counters["passed_over"] = static_cast<double>(scan.passedOver.size());
  }
  state.SetItemsProcessed(state.iterations() * 2 * kPairs);
}
BENCHMARK(BM_ScanCasePairs)->Unit(benchmark::kMillisecond);

// The screen model: 25 full rows of 80 bytes written from the top, each
// followed by a line end, so the last rows scroll rows 1 to 24.
void BM_ScreenWriteAndScroll(benchmark::State& state) {
  Screen screen;
  std::string row(kScreenColumns, ' ');
  for (int c = 0; c < kScreenColumns; ++c) row[c] = static_cast<char>(0x21 + c);
  for (auto _ : state) {
    screen.Clear();
    screen.row = 1;
    screen.column = 1;
    for (int r = 0; r < kScreenRows; ++r) {
      for (char byte : row) PutPrintable(screen, static_cast<std::uint8_t>(byte));
      LineEnd(screen);
    }
    benchmark::DoNotOptimize(screen);
  }
  state.SetBytesProcessed(state.iterations() * kScreenRows * kScreenColumns);
}
BENCHMARK(BM_ScreenWriteAndScroll);

// Scrolling alone: a full screen moved up by all 24 rows.
void BM_ScreenScrollFull(benchmark::State& state) {
  Screen screen;
  for (auto _ : state) {
    for (int i = 0; i < kScrollRows; ++i) ScrollUp(screen);
    benchmark::DoNotOptimize(screen);
  }
}
BENCHMARK(BM_ScreenScrollFull);

// The answer parser on the answers a run sees: one letter, a code, a quoted
// value with a comma, a refused comma; integers in decimal, hexadecimal,
// with an exponent, and out of range.
void BM_ParseTextAnswer(benchmark::State& state) {
  const std::vector<std::string_view> answers = {"S", "  UTL  ", "\"Uploaded, not yet described\"",
                                                 "C:\\RBBS\\MASTER.LST", "no, quotes"};
  for (auto _ : state) {
    for (std::string_view answer : answers) benchmark::DoNotOptimize(ParseTextAnswer(answer));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(answers.size()));
}
BENCHMARK(BM_ParseTextAnswer);

void BM_ParseIntegerAnswer(benchmark::State& state) {
  const std::vector<std::string_view> answers = {" 46 ", "&H2E", "4.6E1", "99999", "4x"};
  for (auto _ : state) {
    for (std::string_view answer : answers) benchmark::DoNotOptimize(ParseIntegerAnswer(answer));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(answers.size()));
}
BENCHMARK(BM_ParseIntegerAnswer);

// The whole prompt: the question written, the answer typed key by key into
// the line editor, then parsed.
void BM_PromptText(benchmark::State& state) {
  BenchConsole bench("Quick text editor version 2");
  for (auto _ : state) {
    bench.console.screen.row = 10;
    bench.console.screen.column = 5;
    benchmark::DoNotOptimize(PromptText(bench.console, "What is the code for this file", true));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PromptText);

// --diz, per file: a small ZIP on disk (a README and a FILE_ID.DIZ of six
// lines, as uploads carry them) opened, walked, its member read and the
// description derived.
void BM_ReadArchiveDescription(benchmark::State& state) {
  BenchDir dir;
  const std::string diz =
      "\xC9\xCD\xCD\xCD\xCD\xBB\r\n  SUPER TETRIS v2.1\r\nThe falling-blocks game\r\nwith 10 levels\r\n"
      "and sound\r\nShareware - register for $5\r\n";
  const std::string path = dir / "TETRIS.ZIP";
  WriteBytes(path, testing::WriteArchive(testing::WrittenFormat::Zip,
                                         {{"README.TXT", std::string(2000, 'r')}, {"FILE_ID.DIZ", diz}}));
  RealFileSystem fs;
  for (auto _ : state) benchmark::DoNotOptimize(ReadArchiveDescription(fs, path, 46));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadArchiveDescription)->Unit(benchmark::kMicrosecond);

// --diz, per file: the description derived from the six-line FILE_ID.DIZ of
// bench/batch_diz.sh (a frame above and below, a title, three lines of
// text), already in memory.
void BM_DeriveDescription(benchmark::State& state) {
  const std::string diz =
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n  FILE 0042 UTILITY v1.2\r\n"
      "A small tool for the board, number 42\r\nwith a longer second line of text\r\n"
      "Shareware - register for $5\r\n\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n";
  for (auto _ : state) benchmark::DoNotOptimize(DeriveDescription(diz, 46, "F0042.ZIP"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeriveDescription)->Unit(benchmark::kMicrosecond);

// The shared real FILE_ID.DIZ texts (TAGLIS_DIZ_EXAMPLES, a folder holding
// diz.tar.xz), read once.
const std::vector<std::string>& RealDizTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> read;
    const char* folder = std::getenv("TAGLIS_DIZ_EXAMPLES");
    const std::string path = std::string(folder ? folder : "/work/shared/diz-examples") + "/diz.tar.xz";
    archive* reader = archive_read_new();
    archive_read_support_filter_all(reader);
    archive_read_support_format_all(reader);
    if (archive_read_open_filename(reader, path.c_str(), 65536) == ARCHIVE_OK) {
      archive_entry* entry = nullptr;
      while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        std::string bytes;
        char buffer[8192];
        la_ssize_t got = 0;
        while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
        if (!bytes.empty()) read.push_back(std::move(bytes));
      }
    }
    archive_read_free(reader);
    return read;
  }();
  return texts;
}

// --diz, per file: the description derived from each of the 428 real texts
// in turn (art, banners, long running text), in memory; an item is a text.
void BM_DeriveDescriptionRealTexts(benchmark::State& state) {
  const std::vector<std::string>& texts = RealDizTexts();
  if (texts.empty()) {
    state.SkipWithError("no diz.tar.xz (set TAGLIS_DIZ_EXAMPLES)");
    return;
  }
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(DeriveDescription(text, 46, "FILE.ZIP"));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
}
BENCHMARK(BM_DeriveDescriptionRealTexts)->Unit(benchmark::kMicrosecond);

// A file echo's .TIC, read and its description made into the line, per upload.
void BM_TicDescription(benchmark::State& state) {
  const std::string tic =
      "Area BFDS\r\nOrigin 2:280/901\r\nFrom 2:280/901\r\nTo 2:280/902\r\nFile WIZ41.ZIP\r\n"
      "Desc WIZ v4.1 file finder\r\nLDesc WIZ v4.1 is a lightning fast, multi-disk\r\n"
      "LDesc file finder. Supports full Wildcards,\r\nLDesc better that DOS's. Scans multiple disks.\r\n"
      "Crc 1A2B3C4D\r\nSize 48213\r\nPath 2:280/901 1136214000 Mon Jan 02 15:00:00 2006 UTC\r\n"
      "Seenby 2:280/901\r\nSeenby 2:280/902\r\nPw SECRET\r\n";
  for (auto _ : state) {
    std::optional<TicRecord> record = ParseTic(tic);
    benchmark::DoNotOptimize(DescriptionFromText(record->description, 46, record->fileName));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TicDescription)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace taglis

BENCHMARK_MAIN();
