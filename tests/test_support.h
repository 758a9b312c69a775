#ifndef TAGLIS_TESTS_TEST_SUPPORT_H_
#define TAGLIS_TESTS_TEST_SUPPORT_H_

// Fakes shared by the tests: a scripted key source, a renderer that keeps
// every frame, a console wired to them, and a temporary directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/renderer.h"
#include "support/fake_clock.h"

namespace taglis::testing {

// Keys from a script; EndOfInput once it is used up.
class ScriptedKeySource : public KeySource {
 public:
  ScriptedKeySource() = default;
  // Printable bytes become Char keys, '\r' and '\n' Enter, 0x03 Break,
  // 0x08 Backspace, 0x1B EraseAll, '\t' Tab.
  explicit ScriptedKeySource(const std::string& typed) { Type(typed); }
  void Type(const std::string& typed) {
    for (unsigned char c : typed) {
      if (c >= 0x20) keys_.push_back(Key::Char(c));
      else if (c == '\r' || c == '\n') keys_.push_back(Key::Of(KeyKind::Enter));
      else if (c == 0x03) keys_.push_back(Key::Of(KeyKind::Break));
      else if (c == 0x08) keys_.push_back(Key::Of(KeyKind::Backspace));
      else if (c == 0x1B) keys_.push_back(Key::Of(KeyKind::EraseAll));
      else if (c == '\t') keys_.push_back(Key::Of(KeyKind::Tab));
    }
  }
  void Press(Key key) { keys_.push_back(key); }
  void Press(KeyKind kind) { keys_.push_back(Key::Of(kind)); }
  Key NextKey() override {
    if (keys_.empty()) return Key::Of(KeyKind::EndOfInput);
    Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void DiscardPending() override { ++discards_; }
  std::size_t remaining() const { return keys_.size(); }
  int discards() const { return discards_; }

 private:
  std::deque<Key> keys_;
  int discards_ = 0;
};

// Answers each screen by what it shows: when no typed key is left, Plan()
// looks at the screen and types the next answer; nothing to answer gives
// EndOfInput, which ends a confused run with "Input past end of file".
class ScreenAnsweringKeys : public KeySource {
 public:
  explicit ScreenAnsweringKeys(const Console& console, const std::string& queued = "") : console_(console) {
    Type(queued);
  }
  Key NextKey() override {
    if (pending_.empty()) Plan();
    if (pending_.empty()) return Key::Of(KeyKind::EndOfInput);
    Key k = pending_.front();
    pending_.pop_front();
    return k;
  }
  void DiscardPending() override {}

 protected:
  virtual void Plan() = 0;
  std::string Row(int r) const { return console_.screen.RowText(r); }
  void Type(const std::string& s) {
    for (unsigned char c : s) pending_.push_back(c == '\r' ? Key::Of(KeyKind::Enter) : Key::Char(c));
  }

 private:
  const Console& console_;
  std::deque<Key> pending_;
};

// Keeps a copy of every frame shown.
class RecordingRenderer : public Renderer {
 public:
  void Show(const Screen& screen) override { frames.push_back(screen); }
  void Bell() override { ++bells; }
  void Leave() override { left = true; }
  std::vector<Screen> frames;
  int bells = 0;
  bool left = false;
};

// A console over fakes. Not redirected unless a test says so.
struct FakeConsole {
  ScriptedKeySource keys;
  RecordingRenderer renderer;
  FakeClock clock;
  std::ostringstream report;
  Console console;

  explicit FakeConsole(const std::string& typed = "") : keys(typed) {
    console.io.renderer = &renderer;
    console.io.keys = &keys;
    console.io.clock = &clock;
    console.io.report = &report;
  }
  FakeConsole(const FakeConsole&) = delete;
  std::string Row(int r) const { return console.screen.RowText(r); }
  // The text of a row from `column` on, trailing blanks removed.
  std::string Text(int r, int column = 1) const {
    std::string s = console.screen.RowText(r).substr(column - 1);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

// A fresh directory under the system's temporary directory, removed after.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "taglis-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A time at local noon, so that no time zone moves the day.
inline std::time_t LocalNoon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Sets a file's modification (and access) time; true when it worked.
inline bool SetModified(const std::string& path, std::time_t when) {
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A master-listing record as a sysop would write it by hand, CR LF included:
// the name in columns 1-12, the size right-aligned in 15-21, the date in
// 24-31 and the description from column 34, filled to `width`, then the
// code. Written column by column, apart from the program's record writer,
// so that a test of the writer's output has something to compare with.
inline std::string RecordLine(const std::string& name, const std::string& size, const std::string& date,
                              const std::string& description, const std::string& code,
                              std::size_t width = 40) {
  std::string line = name;
  line.resize(12, ' ');
  line += "  " + std::string(size.size() < 7 ? 7 - size.size() : 0, ' ') + size + "  " + date + "  ";
  std::string field = description;
  field.resize(width, ' ');
  return line + field + code + "\r\n";
}

}  // namespace taglis::testing

#endif  // TAGLIS_TESTS_TEST_SUPPORT_H_
