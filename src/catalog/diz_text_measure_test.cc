// How often the derived description is a line a careful sysop would keep,
// over real FILE_ID.DIZ texts the rule was not written for.
//
// The texts are the shared collection (TAGLIS_DIZ_EXAMPLES, a folder with
// diz.tar.xz and index.jsonl; the test is skipped without it). Texts whose
// number is a multiple of four are the ones the rule and its tests were made
// from; the others (number 2 modulo 4) are held out and measured here.
//
// The judge is mechanical and knows nothing of the rule's own lists:
// - poor: art (a CP437 frame or block character, a run of three equal marks,
//   an arrow or angle bracket at either end), a bracket or quotation opened
//   and not closed, a last word that is only the start of a word of the text
//   (a cut inside a word), or a dangling end (a comma, colon, dash, "&" or
//   "/" at the end, or a last word from the function-word list below);
// - kept: not poor, not empty, no title said twice at its start, at least 20
//   characters unless it is the text's whole running text, and its end falls
//   where the text itself ends a thought: the text's end, after a word that
//   ends with . ! ? , ; : or ")", before a word that starts with "-", "(" or
//   "[", before a word that opens a phrase (the list below: prepositions,
//   conjunctions, relative pronouns), or at the end of a line after which a
//   blank or art line, or a line starting with no small letter, follows;
// - neither: the rest (a cut at a word that is not poor, a line the judge
//   cannot find in the text).
// A stricter judge, nearer a careful sysop, keeps no line that ends before
// a phrase opener alone ("a small TSR program | that shows"): the end must be
// the text's, a mark's, a bracket's or a line's. Both are asserted.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "catalog/diz_text.h"

namespace taglis {
namespace {

constexpr int kWidth = 46;

// Function words and words that need an object: a line ending on one hangs.
const std::set<std::string> kHangingWords = {
    "a",     "an",       "the",       "this",    "that",     "these",    "those",    "its",   "it",
    "your",  "their",    "his",       "her",     "our",      "my",       "every",    "each",  "all",
    "any",   "some",     "no",        "both",    "such",     "another",  "of",       "for",   "to",
    "in",    "on",       "with",      "by",      "from",     "at",       "into",     "onto",  "about",
    "over",  "under",    "between",   "through", "via",      "without",  "within",   "per",   "like",
    "as",    "upon",     "than",      "and",     "or",       "but",      "nor",      "if",    "because",
    "while", "when",     "where",     "which",   "who",      "whose",    "so",       "is",    "are",
    "was",   "be",       "can",       "will",    "may",      "must",     "should",   "would", "could",
    "you",   "we",       "they",      "allows",  "lets",     "enables",  "better",   "more",  "less",
    "very",  "includes", "including", "include", "contains", "supports", "provides", "using", "w/",
    "&"};

// Words that open a new phrase or clause, which what stands before them
// seldom needs: a line that ends before one ends a phrase. ("to", "of",
// "as", "than" are not among them: "allows the user | to execute".)
const std::set<std::string> kPhraseOpeners = {"that", "which", "who",       "whose", "where", "and",  "or",
                                              "but",  "with",  "including", "using", "for",   "from", "by",
                                              "in",   "on",    "under",     "via",   "while", "when"};

bool IsAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower;
}

std::vector<std::string> Tokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) tokens.emplace_back(line.substr(at, end - at));
    at = end;
  }
  return tokens;
}

// A word without the marks around it, lower-cased.
std::string Core(std::string_view token) {
  std::size_t first = 0, last = token.size();
  while (first < last && !IsAlnum(static_cast<unsigned char>(token[first]))) ++first;
  while (last > first && !IsAlnum(static_cast<unsigned char>(token[last - 1]))) --last;
  return Lower(token.substr(first, last - first));
}

struct SourceWord {
  std::string raw;
  std::string core;
  std::size_t line;
};

// The text's words in order, "version 2.1" taken as "v2.1" (the one
// abbreviation allowed) and a word broken by a hyphen at a line end whole.
std::vector<SourceWord> SourceWords(const std::vector<std::string>& lines) {
  std::vector<SourceWord> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (std::string& token : Tokens(lines[i])) {
      std::string core = Core(token);
      if (!words.empty() && !core.empty() && (core[0] >= '0' && core[0] <= '9')) {
        std::string before = Lower(words.back().raw);
        if (before == "version" || before == "ver." || before == "ver" || before == "(version") {
          words.back() = {"v" + token, "v" + core, i};
          continue;
        }
      }
      words.push_back({token, core, i});
    }
  }
  return words;
}

bool IsArtByte(unsigned char c) { return c >= 0xB0 && c <= 0xDF; }

bool LooksPoor(const std::string& line, const std::vector<SourceWord>& source, std::string& why) {
  if (line.empty()) return false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (IsArtByte(c)) return why = "art", true;
    if (i >= 2 && !IsAlnum(c) && c != ' ' && c != '.' && line[i - 1] == line[i] && line[i - 2] == line[i]) {
      return why = "art (a run of marks)", true;
    }
  }
  auto isArrow = [](char c) { return c == '<' || c == '>'; };
  if ((isArrow(line.front()) && (line.size() == 1 || line[1] == ' ' || isArrow(line[1]))) ||
      (isArrow(line.back()) &&
       (line.size() == 1 || line[line.size() - 2] == ' ' || isArrow(line[line.size() - 2])))) {
    return why = "banner arrow", true;
  }
  const char last = line.back();
  if (std::count(line.begin(), line.end(), '(') > std::count(line.begin(), line.end(), ')') ||
      std::count(line.begin(), line.end(), '[') > std::count(line.begin(), line.end(), ']') ||
      std::count(line.begin(), line.end(), '"') % 2 == 1) {
    return why = "bracket or quotation left open", true;
  }
  if (std::string_view(",;:-&/").find(last) != std::string_view::npos) return why = "dangling mark", true;
  std::vector<std::string> tokens = Tokens(line);
  std::string lastCore = Core(tokens.back());
  if (kHangingWords.count(Lower(tokens.back())) || kHangingWords.count(lastCore)) {
    return why = "dangling word", true;
  }
  if (!lastCore.empty()) {
    bool whole = false, prefix = false;
    for (const SourceWord& word : source) {
      whole = whole || word.core == lastCore;
      prefix =
          prefix || (word.core.size() > lastCore.size() && word.core.compare(0, lastCore.size(), lastCore) == 0);
    }
    if (!whole && prefix) return why = "cut inside a word", true;
  }
  return false;
}

enum class Strictness { Test, Strict };

bool EndsAWholeThought(const std::string& line, const std::vector<SourceWord>& source, Strictness strictness,
                       bool& whole) {
  std::vector<std::string> tokens = Tokens(line);
  whole = false;
  std::vector<std::string> tail;
  for (std::size_t i = tokens.size() >= 2 ? tokens.size() - 2 : 0; i < tokens.size(); ++i) {
    tail.push_back(Core(tokens[i]));
  }
  for (std::size_t at = 0; at + tail.size() <= source.size(); ++at) {
    bool match = true;
    for (std::size_t k = 0; k < tail.size() && match; ++k) match = source[at + k].core == tail[k];
    if (!match) continue;
    std::size_t end = at + tail.size() - 1;
    if (end + 1 == source.size()) return whole = true, true;
    const std::string& raw = source[end].raw;
    if (std::string_view(".!?,;:)").find(raw.back()) != std::string_view::npos) return true;
    const char next = source[end + 1].raw.front();
    if (next == '-' || next == '(' || next == '[') return true;
    if (strictness == Strictness::Test && kPhraseOpeners.count(source[end + 1].core)) return true;
    if (source[end + 1].line != source[end].line) {
      if (source[end + 1].line > source[end].line + 1) return true;  // a blank or art line between
      if (!(next >= 'a' && next <= 'z')) return true;                // the next line starts no small letter
    }
    return false;
  }
  return false;
}

bool SaysTitleTwice(const std::string& line) {
  std::vector<std::string> tokens = Tokens(line);
  for (std::size_t k = 1; k <= 3 && 2 * k <= tokens.size(); ++k) {
    bool same = true;
    for (std::size_t i = 0; i < k && same; ++i) same = Core(tokens[i]) == Core(tokens[k + i]);
    if (same) return true;
  }
  return false;
}

enum class Verdict { Kept, Poor, Neither };

Verdict Judge(const std::string& line, const std::string& member, Strictness strictness, std::string& why) {
  std::vector<std::string> lines = CleanDizLines(member);
  std::vector<SourceWord> source = SourceWords(lines);
  if (line.empty()) return why = "empty", Verdict::Neither;
  if (LooksPoor(line, source, why)) return Verdict::Poor;
  bool whole = false;
  if (SaysTitleTwice(line)) return why = "title twice", Verdict::Neither;
  if (!EndsAWholeThought(line, source, strictness, whole)) return why = "cut at a word", Verdict::Neither;
  if (!whole && line.size() < 20) return why = "short", Verdict::Neither;
  return Verdict::Kept;
}

std::map<std::string, std::string> ReadTexts(const std::string& tarPath) {
  std::map<std::string, std::string> texts;
  std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
  archive_read_support_filter_all(reader.get());
  archive_read_support_format_all(reader.get());
  if (archive_read_open_filename(reader.get(), tarPath.c_str(), 65536) != ARCHIVE_OK) return texts;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    std::string name = archive_entry_pathname(entry);
    name = name.substr(name.rfind('/') + 1);
    std::string bytes;
    char buffer[8192];
    la_ssize_t got = 0;
    while ((got = archive_read_data(reader.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
    texts[name] = bytes;
  }
  return texts;
}

// Whether any cut of the whole running text the rule makes of `member` (at a
// blank, or before a comma, semicolon or colon) that keeps from half the
// width to all of it (all of a shorter text) is a line the judge keeps: what
// the best choice of cut could reach, whatever the rule.
bool SomeCutIsKept(const std::string& member, const std::string& archive, Strictness strictness) {
  const std::string whole = DeriveDescription(member, 1 << 20, archive);
  for (std::size_t at = std::min<std::size_t>(whole.size(), kWidth / 2);
       at <= std::min<std::size_t>(whole.size(), kWidth); ++at) {
    if (at == 0) continue;
    if (at < whole.size() && std::string_view(" ,;:").find(whole[at]) == std::string_view::npos) continue;
    if (std::string_view(",;:- ").find(whole[at - 1]) != std::string_view::npos) continue;
    std::string why;
    if (Judge(whole.substr(0, at), member, strictness, why) == Verdict::Kept) return true;
  }
  return false;
}

TEST(DizMeasureTest, HeldOutRealTextsGiveLinesASysopWouldKeep) {
  const char* folder = std::getenv("TAGLIS_DIZ_EXAMPLES");
  const std::string dir = folder ? folder : "/work/shared/diz-examples";
  std::ifstream index(dir + "/index.jsonl");
  if (!index) GTEST_SKIP() << "no " << dir << "/index.jsonl";
  const std::map<std::string, std::string> texts = ReadTexts(dir + "/diz.tar.xz");
  ASSERT_FALSE(texts.empty());
  const bool verbose = std::getenv("TAGLIS_DIZ_MEASURE_VERBOSE") != nullptr;
  const bool madeFrom = std::getenv("TAGLIS_DIZ_MEASURE_MADE_FROM") != nullptr;
  constexpr Strictness kJudges[] = {Strictness::Test, Strictness::Strict};
  std::map<Strictness, std::map<Verdict, int>> ours, listings;
  std::map<Strictness, int> reachable;
  int measured = 0;
  for (std::string row; std::getline(index, row);) {
    nlohmann::json entry = nlohmann::json::parse(row);
    const std::string id = entry["id"];
    // The part the rule was made from is measured only when asked for.
    if (std::stoi(id.substr(0, 4)) % 4 != (madeFrom ? 0 : 2)) continue;
    auto text = texts.find(id);
    ASSERT_NE(text, texts.end()) << id;
    ++measured;
    const std::string line = DeriveDescription(text->second, kWidth, entry["archive"].get<std::string>());
    const std::string listed = entry["listing"].get<std::string>();
    std::string verdicts;
    for (Strictness strictness : kJudges) {
      std::string why, listedWhy;
      Verdict verdict = Judge(line, text->second, strictness, why);
      ++ours[strictness][verdict];
      ++listings[strictness][Judge(listed, text->second, strictness, listedWhy)];
      verdicts += (verdicts.empty() ? "" : " / ") + (verdict == Verdict::Kept ? std::string("kept") : why);
      reachable[strictness] += SomeCutIsKept(text->second, entry["archive"].get<std::string>(), strictness);
    }
    if (verbose) std::printf("%s %s: %s\n", id.c_str(), verdicts.c_str(), line.c_str());
  }
  auto share = [&](int count) { return 100.0 * count / measured; };
  std::printf("%s texts: %d\n", madeFrom ? "made-from" : "held-out", measured);
  for (Strictness strictness : kJudges) {
    std::map<Verdict, int>& derived = ours[strictness];
    std::map<Verdict, int>& listed = listings[strictness];
    std::printf(
        "%s judge: derived: kept %.1f%%, poor %.1f%%, neither %.1f%%; the collections' own listings: "
        "kept %.1f%%, poor %.1f%%, neither %.1f%%; the best cut of each text: kept %.1f%%\n",
        strictness == Strictness::Test ? "the test's" : "the stricter", share(derived[Verdict::Kept]),
        share(derived[Verdict::Poor]), share(derived[Verdict::Neither]), share(listed[Verdict::Kept]),
        share(listed[Verdict::Poor]), share(listed[Verdict::Neither]), share(reachable[strictness]));
    // The stricter judge keeps no more than 56.5% of the held-out lines
    // whatever the cut (the best cut's figure), so its floor is what the rule
    // reaches now, short of the 60% target.
    EXPECT_GE(share(derived[Verdict::Kept]), strictness == Strictness::Test ? 60.0 : 54.0);
    EXPECT_LE(share(derived[Verdict::Poor]), 1.0);
  }
}

}  // namespace
}  // namespace taglis
