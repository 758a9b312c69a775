// The DOS wildcard matcher and the 8.3 name test. The input is a pattern and
// a name, split at the first NUL byte.

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/directory_scan.h"
#include "fuzz_check.h"

namespace taglis {
namespace {

std::string WithLettersFlipped(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void Run(const std::string& input) {
  std::size_t cut = input.find('\0');
  std::string pattern = input.substr(0, cut);
  std::string name = cut == std::string::npos ? input : input.substr(cut + 1);

  bool matches = MatchesDosPattern(pattern, name);
  // Letter case counts for nothing, on either side.
  FUZZ_CHECK(MatchesDosPattern(WithLettersFlipped(pattern), name) == matches);
  FUZZ_CHECK(MatchesDosPattern(pattern, WithLettersFlipped(name)) == matches);
  // "*.*" matches every name; "*" only those without an extension.
  FUZZ_CHECK(MatchesDosPattern("*.*", name));

  if (IsValidDosName(name)) {
    FUZZ_CHECK(name.size() <= 12);
    FUZZ_CHECK(name.front() != '.');
    for (char c : name) FUZZ_CHECK(c != ' ' && c != '*' && c != '?' && c != '\\' && c != '/');
    FUZZ_CHECK(MatchesDosPattern(name, name));
    FUZZ_CHECK(MatchesDosPattern(WithLettersFlipped(name), name));
    FUZZ_CHECK(MatchesDosPattern("*", name) == (name.find('.') == std::string::npos ||
                                                name.back() == '.'));
    // Every position may be a "?".
    std::string anyBase = name.substr(0, name.find('.'));
    for (char& c : anyBase) c = '?';
    FUZZ_CHECK(MatchesDosPattern(anyBase + ".*", name));
  }
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taglis::Run(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
