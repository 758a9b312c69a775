#include "batch/json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace taglis {
namespace {

using nlohmann::json;

TEST(JsonLinesTest, AnOutcomeLeavesOutTheFieldsThatDoNotApply) {
  EXPECT_EQ(FileOutcomeJsonLine({"A.ZIP", "skipped", "already in the master listing", {}, {}, {}, {}, {}}),
            "{\"file\":\"A.ZIP\",\"action\":\"skipped\",\"reason\":\"already in the master listing\"}\n");
  EXPECT_EQ(json::parse(FileOutcomeJsonLine({"B.ZIP", "skipped", "same content", {}, {}, {}, {}, "C:\\DOWN\\A.ZIP"})),
            json::parse(R"({"file":"B.ZIP","action":"skipped","reason":"same content","same_as":"C:\\DOWN\\A.ZIP"})"));
  EXPECT_EQ(SummaryJsonLine({3, 2, 1}, true),
            "{\"summary\":true,\"added\":3,\"skipped\":2,\"failed\":1,\"dry_run\":true}\n");
}

}  // namespace
}  // namespace taglis
