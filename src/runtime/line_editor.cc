/*
 * Changes a LineEditor by one key at a time through ApplyKey, which works in two switches. The
 * first returns at once for keys that type, delete next to the position, toggle the mode or report
 * an outcome, so these keep insert mode unless they toggle it. Other keys fall through to the
 * second, after insert mode has been cleared. Typed bytes and the spaces of a Tab both enter
 * through TypeByte, which holds the length limit.
 */
#include "runtime/line_editor.h"

namespace taglis {

namespace {

bool IsWordByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// A printable byte at the editing position; false when the text is full.
bool TypeByte(LineEditor& e, char byte) {
  // At the end there is no byte to replace, so overtype extends the text too. Only this growing
  // branch checks the limit: a full text can still be overtyped.
  if (e.insertMode || e.position == e.text.size()) {
    if (e.text.size() >= kMaxLineLength) return false;
    e.text.insert(e.position, 1, byte);
  } else {
    e.text[e.position] = byte;
  }
  ++e.position;
  return true;
}

// Skips separators first, then the word: in "one two-three" from 8 it passes the '-' to 7, then
// "two" to 4.
std::size_t StartOfPreviousWord(const std::string& text, std::size_t p) {
  while (p > 0 && !IsWordByte(text[p - 1])) --p;
  while (p > 0 && IsWordByte(text[p - 1])) --p;
  return p;
}

// Leaves the current word, then the separators behind it; with no further word it returns
// text.size().
std::size_t StartOfNextWord(const std::string& text, std::size_t p) {
  while (p < text.size() && IsWordByte(text[p])) ++p;
  while (p < text.size() && !IsWordByte(text[p])) ++p;
  return p;
}

}  // namespace

EditOutcome ApplyKey(LineEditor& e, Key key) {
  // Moves and erasures leave insert mode; Backspace, Del and Tab keep it.
  switch (key.kind) {
    case KeyKind::Char:
      if (key.byte < 0x20) return EditOutcome::Bell;
      return TypeByte(e, static_cast<char>(key.byte)) ? EditOutcome::Editing : EditOutcome::Bell;
    case KeyKind::Tab:
      // The body runs before the test, so a Tab at 8 goes on to 16 instead of staying. Spaces
      // typed before a refusal stay in the text.
      do {
        if (!TypeByte(e, ' ')) return EditOutcome::Bell;
      } while (e.position % 8 != 0);
      return EditOutcome::Editing;
    case KeyKind::Backspace:
      if (e.position > 0) e.text.erase(--e.position, 1);
      return EditOutcome::Editing;
    case KeyKind::Delete:
      if (e.position < e.text.size()) e.text.erase(e.position, 1);
      return EditOutcome::Editing;
    case KeyKind::ToggleInsert: e.insertMode = !e.insertMode; return EditOutcome::Editing;
    case KeyKind::Rejected: return EditOutcome::Bell;
    case KeyKind::Ignored: return EditOutcome::Editing;
    case KeyKind::Break: return EditOutcome::Broke;
    case KeyKind::EndOfInput: return EditOutcome::InputEnded;
    default: break;
  }

  // Enter passes here too, so a finished answer is left in overtype mode.
  e.insertMode = false;
  switch (key.kind) {
    case KeyKind::Left:
      if (e.position > 0) --e.position;
      break;
    case KeyKind::Right:
      if (e.position < e.text.size()) ++e.position;
      break;
    case KeyKind::WordLeft: e.position = StartOfPreviousWord(e.text, e.position); break;
    case KeyKind::WordRight: e.position = StartOfNextWord(e.text, e.position); break;
    case KeyKind::Home: e.position = 0; break;
    case KeyKind::End: e.position = e.text.size(); break;
    case KeyKind::EraseToEnd: e.text.erase(e.position); break;
    case KeyKind::EraseAll:
      e.text.clear();
      e.position = 0;
      break;
    case KeyKind::Enter: return EditOutcome::Finished;
    default: break;
  }
  return EditOutcome::Editing;
}

}  // namespace taglis
