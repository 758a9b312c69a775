// The line editor fed any key sequence. Each input byte is one key: 0x20 and
// above types that byte; a byte below 0x20 picks a key kind (a Char of a
// control byte among them, which no key source sends but which must be
// refused all the same).

#include <cstddef>
#include <cstdint>

#include "runtime/line_editor.h"
#include "fuzz_check.h"

namespace taglis {
namespace {

constexpr int kKeyKinds = static_cast<int>(KeyKind::EndOfInput) + 1;

Key KeyOf(std::uint8_t byte) {
  if (byte >= 0x20) return Key::Char(byte);
  return Key{static_cast<KeyKind>(byte % kKeyKinds), byte};
}

void Run(const std::uint8_t* data, std::size_t size) {
  LineEditor editor;
  for (std::size_t i = 0; i < size; ++i) {
    Key key = KeyOf(data[i]);
    LineEditor before = editor;
    EditOutcome outcome = ApplyKey(editor, key);
    FUZZ_CHECK(editor.text.size() <= kMaxLineLength);
    FUZZ_CHECK(editor.position <= editor.text.size());
    for (char c : editor.text) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    if (key.kind == KeyKind::Char) {
      if (outcome == EditOutcome::Bell) {
        FUZZ_CHECK(editor == before);
      } else {
        FUZZ_CHECK(outcome == EditOutcome::Editing);
        FUZZ_CHECK(editor.position == before.position + 1);
        FUZZ_CHECK(editor.text[editor.position - 1] == static_cast<char>(key.byte));
      }
    }
    if (outcome == EditOutcome::Finished || outcome == EditOutcome::Broke ||
        outcome == EditOutcome::InputEnded)
      FUZZ_CHECK(editor.text == before.text);
  }
}

}  // namespace
}  // namespace taglis

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taglis::Run(data, size);
  return 0;
}
