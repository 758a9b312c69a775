#include "check/findings_json.h"

#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

namespace taglis {
namespace {

using nlohmann::json;

std::vector<json> Parsed(const std::string& text) {
  std::vector<json> objects;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
  return objects;
}

// The check's findings as objects, errors first as in the text report, a
// finding about the whole file with a null line, CP437 as Unicode.
TEST(FindingsJsonTest, FindingsComeBackAsObjectsInTheReportsOrder) {
  const std::vector<Finding> findings = {
      {FindingLevel::Note, "C:\\DOWN\\", 0, "A.ZIP and B.ZIP hold the same bytes"},
      // Findings are UTF-8 already (the check turns the board's CP437 into it).
      {FindingLevel::Error, "C:\\MASTER.LST", 12, "line of another length: caf\xC3\xA9"},
  };
  EXPECT_EQ(json(Parsed(FindingsAsJsonLines(findings))),
            json::parse(R"([{"file":"C:\\MASTER.LST","line":12,"level":"error","what":"line of another length: café"},
                            {"file":"C:\\DOWN\\","line":null,"level":"note","what":"A.ZIP and B.ZIP hold the same bytes"}])"));
  EXPECT_EQ(FindingsAsJsonLines({}), "");
}

}  // namespace
}  // namespace taglis
