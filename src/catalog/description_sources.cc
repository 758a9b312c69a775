#include "catalog/description_sources.h"

// The three files are read the same way: a Ctrl-Z ends the text, a line ends
// at CR LF, LF or a lone CR, and a line's blanks at its end are not part of
// it. A name is a key only: anything that could walk out of the upload
// directory (a "..", a separator, a drive) or that no DOS file could be named
// is passed over, so it can never be matched, let alone opened.

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "catalog/diz_text.h"

namespace taglis {

namespace {

constexpr char kEndOfText = '\x1A';
constexpr char kDescriptionEnd = '\x04';  // 4DOS and others keep data of their own behind it
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
// Bytes no DOS name holds (besides control bytes, the blank and the dot).
constexpr std::string_view kForbiddenInNames = "\"*+,/:;<=>?[\\]|";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::vector<std::string_view> Lines(std::string_view bytes) {
  if (std::size_t mark = bytes.find(kEndOfText); mark != std::string_view::npos) bytes = bytes.substr(0, mark);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(bytes.substr(start));
  return lines;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

bool IsNameByte(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7F && kForbiddenInNames.find(c) == std::string_view::npos;
}

// A text's first word, up to a blank or tab.
std::string_view FirstWord(std::string_view text) {
  std::size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

void AddLine(std::string& text, std::string_view line) {
  if (!text.empty()) text += '\n';
  text.append(line);
}

void Keep(DescriptionTable& table, const std::string& key, std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  if (!key.empty() && !text.empty()) table.emplace(key, std::move(text));  // the first entry of a name counts
}

// FILES.BBS columns between a name and its description.
bool IsSize(std::string_view word) {
  if (!word.empty() && (word.back() == 'k' || word.back() == 'K')) word.remove_suffix(1);
  return !word.empty() && IsDigit(word.front()) &&
         std::all_of(word.begin(), word.end(), [](char c) { return IsDigit(c) || c == ',' || c == '.'; });
}

// 1 to 4 digits, separators, digits: 05-13-92, 03/23/93, 1.7.1994, 1994-07-01.
bool IsDate(std::string_view word) {
  int groups = 0;
  for (std::size_t i = 0; i < word.size();) {
    std::size_t digits = 0;
    while (i < word.size() && IsDigit(word[i])) ++i, ++digits;
    if (digits == 0 || digits > 4) return false;
    ++groups;
    if (i == word.size()) break;
    if (word[i] != '-' && word[i] != '/' && word[i] != '.') return false;
    ++i;
    if (i == word.size()) return false;
  }
  return groups == 3;
}

// 10:30, 10:30:15, 10:30a, 10:30pm.
bool IsTime(std::string_view word) {
  while (!word.empty() && (word.back() == 'a' || word.back() == 'p' || word.back() == 'm' || word.back() == 'A' ||
                           word.back() == 'P' || word.back() == 'M')) {
    word.remove_suffix(1);
  }
  std::size_t colon = word.find(':');
  if (colon == 0 || colon == std::string_view::npos || colon > 2 || word.size() < colon + 3) return false;
  return std::all_of(word.begin(), word.end(), [](char c) { return IsDigit(c) || c == ':'; });
}

// A download count: [0], [12].
bool IsCount(std::string_view word) {
  return word.size() >= 3 && word.front() == '[' && word.back() == ']' &&
         std::all_of(word.begin() + 1, word.end() - 1, IsDigit);
}

// The description of a FILES.BBS entry line, after its name: the size,
// date, time and count columns (a date or a time among them, so that a
// description starting with a number keeps it) and a "|" after them go.
std::string_view DescriptionAfterColumns(std::string_view rest) {
  std::string_view text = TrimBlanks(rest);
  std::string_view after = text;
  bool dated = false;
  for (;;) {
    std::string_view word = FirstWord(after);
    if (word.empty()) break;
    bool date = IsDate(word) || IsTime(word);
    if (!date && !IsSize(word) && !IsCount(word)) break;
    dated = dated || date;
    after = TrimBlanks(after.substr(word.size()));
  }
  if (!dated) return text;
  if (!after.empty() && after.front() == '|') after = TrimBlanks(after.substr(1));
  return after;
}

}  // namespace

std::string DescriptionKey(std::string_view name) {
  if (name.find("..") != std::string_view::npos) return "";
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || extension.size() > kExtensionLength) return "";
  if (extension.find('.') != std::string_view::npos) return "";
  if (!std::all_of(base.begin(), base.end(), IsNameByte) ||
      !std::all_of(extension.begin(), extension.end(), IsNameByte)) {
    return "";  // a blank, a separator, a drive's colon, a wildcard
  }
  std::string key(base);
  if (!extension.empty()) {
    key += '.';
    key.append(extension);
  }
  for (char& c : key) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return key;
}

std::optional<TicRecord> ParseTic(std::string_view bytes) {
  std::optional<std::string> name;
  std::string description, longDescription;
  std::optional<std::uint32_t> crc;
  for (std::string_view line : Lines(bytes)) {
    line = TrimBlanks(line);
    std::string_view keyword = FirstWord(line);
    std::string_view value = TrimBlanks(line.substr(keyword.size()));
    if (SameIgnoringCase(keyword, "File")) {
      if (!name) name = std::string(FirstWord(value));
    } else if (SameIgnoringCase(keyword, "LDesc")) {
      AddLine(longDescription, value);
    } else if (SameIgnoringCase(keyword, "Desc")) {
      AddLine(description, value);
    } else if (SameIgnoringCase(keyword, "Crc") && !crc) {
      std::string_view hex = FirstWord(value);
      bool isHex = !hex.empty() && hex.size() <= 8 && std::all_of(hex.begin(), hex.end(), [](char c) {
        return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      });
      if (isHex) crc = static_cast<std::uint32_t>(std::stoul(std::string(hex), nullptr, 16));
    }
  }
  if (!name) return std::nullopt;
  std::string key = DescriptionKey(*name);
  if (key.empty()) return std::nullopt;
  std::string text = longDescription.find_first_not_of('\n') != std::string::npos ? longDescription : description;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return TicRecord{std::move(key), std::move(text), crc};
}

DescriptionTable ParseFilesBbs(std::string_view bytes) {
  DescriptionTable table;
  std::string key, text;
  bool inEntry = false;  // lines before the first entry, and after a line that is none, continue nothing
  for (std::string_view line : Lines(bytes)) {
    const bool continues = !line.empty() && (IsBlank(line[0]) || line[0] == '|' || line[0] == '+');
    if (continues && !TrimBlanks(line).empty()) {
      if (!inEntry) continue;
      std::string_view more = TrimBlanks(line);
      if (more.front() == '|' || more.front() == '+') more = TrimBlanks(more.substr(1));
      if (!more.empty()) AddLine(text, more);
      continue;
    }
    if (inEntry) Keep(table, key, std::move(text));
    key.clear();
    text.clear();
    std::string_view name = FirstWord(line);
    inEntry = !name.empty();
    if (!inEntry) continue;      // an empty line ends the entry
    key = DescriptionKey(name);  // a name passed over keeps its lines from any other entry
    std::string_view description = DescriptionAfterColumns(line.substr(name.size()));
    if (!description.empty()) text = std::string(description);
  }
  if (inEntry) Keep(table, key, std::move(text));
  return table;
}

DescriptionTable ParseDescriptIon(std::string_view bytes) {
  DescriptionTable table;
  for (std::string_view line : Lines(bytes)) {
    std::string_view name, rest;
    if (!line.empty() && line.front() == '"') {
      std::size_t close = line.find('"', 1);
      if (close == std::string_view::npos) continue;
      name = line.substr(1, close - 1);
      rest = line.substr(close + 1);
    } else {
      name = FirstWord(line);
      rest = line.substr(name.size());
    }
    if (rest.empty() || !IsBlank(rest.front())) continue;
    rest = rest.substr(0, rest.find(kDescriptionEnd));
    Keep(table, DescriptionKey(name), std::string(TrimBlanks(rest)));
  }
  return table;
}

std::string DescriptionFromText(std::string_view text, int maxLength, std::string_view fileName) {
  return DeriveDescription(text, maxLength, fileName);
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc) {
  uLong value = crc;
  while (!bytes.empty()) {
    // zlib takes a length of unsigned int; longer texts go in slices.
    const std::size_t slice = std::min<std::size_t>(bytes.size(), 1u << 30);
    value = crc32(value, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(slice));
    bytes.remove_prefix(slice);
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace taglis
