#ifndef TAGLIS_RUNTIME_LINE_EDITOR_H_
#define TAGLIS_RUNTIME_LINE_EDITOR_H_

#include <cstddef>
#include <string>

#include "platform/keys.h"

namespace taglis {

inline constexpr std::size_t kMaxLineLength = 255;

// The answer being typed: its text, the editing position (0..text.size())
// and the mode. It starts empty, in overtype mode.
struct LineEditor {
  std::string text;
  std::size_t position = 0;
  bool insertMode = false;
  bool operator==(const LineEditor&) const = default;
};

enum class EditOutcome {
  Editing,     // the key was taken (or ignored); wait for the next one
  Bell,        // the key was refused: sound the bell
  Finished,    // Enter: the answer is complete
  Broke,       // the break key
  InputEnded,  // no more keys will come
};

// Applies one key to the editor. Pure: it neither draws nor rings.
EditOutcome ApplyKey(LineEditor& editor, Key key);

}  // namespace taglis

#endif  // TAGLIS_RUNTIME_LINE_EDITOR_H_
