#include "check/findings_json.h"

// Written by nlohmann's JSON library, one object a line (JSON Lines).

#include <nlohmann/json.hpp>

#include "platform/plain_text.h"

namespace taglis {

std::string FindingsAsJsonLines(const std::vector<Finding>& findings) {
  std::string lines;
  for (FindingLevel level : {FindingLevel::Error, FindingLevel::Note}) {
    for (const Finding& f : findings) {
      if (f.level != level) continue;
      nlohmann::ordered_json object;
      // Made safe again, so a stray byte never stops the writer.
      object["file"] = WithControlBytesVisible(f.file);
      object["line"] = f.line > 0 ? nlohmann::ordered_json(f.line) : nlohmann::ordered_json(nullptr);
      object["level"] = level == FindingLevel::Error ? "error" : "note";
      object["what"] = WithControlBytesVisible(f.text);
      lines += object.dump() + "\n";
    }
  }
  return lines;
}

}  // namespace taglis
