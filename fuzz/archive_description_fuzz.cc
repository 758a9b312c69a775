// Archive bytes to a description. The input's first byte gives the maximum
// description length (0..127); the rest is the archive, read by the same
// walk as a file of the scan, and also taken as a FILE_ID.DIZ's text, so the
// cleaning is fuzzed even where the archive does not parse.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/archive_description.h"
#include "catalog/diz_text.h"
#include "fuzz_check.h"

namespace taglis {
namespace {

void CheckText(const std::string& text, int maxLength) {
  FUZZ_CHECK(text.size() <= static_cast<std::size_t>(maxLength));
  for (unsigned char byte : text) FUZZ_CHECK(byte >= 0x20);
  FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.back() != ' '));
  FUZZ_CHECK(text.find("  ") == std::string::npos);
}

void CheckLines(const std::vector<std::string>& lines) {
  FUZZ_CHECK(lines.size() <= kDizDisplayLines);
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.size() <= kDizDisplayColumns);
    for (unsigned char byte : line) FUZZ_CHECK(byte >= 0x20);
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const int maxLength = data[0] & 0x7F;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  ArchiveDescription found = ReadArchiveDescriptionFromBytes(bytes, maxLength);
  FUZZ_CHECK(found.description.has_value() == found.reason.empty());
  FUZZ_CHECK(found.memberBytes.size() <= kMaxDescriptionMemberBytes);
  if (found.description) {
    FUZZ_CHECK(!found.description->empty());
    CheckText(*found.description, maxLength);
    FUZZ_CHECK(*found.description == DeriveDescription(found.memberBytes, maxLength, {}));
  }
  CheckLines(found.lines);

  CheckText(DeriveDescription(bytes, maxLength, {}), maxLength);
  CheckText(DeriveDescription(bytes, maxLength, "FILE.ZIP"), maxLength);
  CheckLines(DizDisplayLines(bytes));
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taglis::Run(data, size);
  return 0;
}
