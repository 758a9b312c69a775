/*
 * Pins the exact text of the JSON lines, key order and closing newline included, and checks that
 * empty fields leave no key behind.
 */
#include "batch/json_lines.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace taglis {
namespace {

using nlohmann::json;

TEST(JsonLinesTest, AnOutcomeLeavesOutTheFieldsThatDoNotApply) {
  EXPECT_EQ(FileOutcomeJsonLine({"A.ZIP", "skipped", "already in the master listing", {}, {}, {}, {}, {}}),
            "{\"file\":\"A.ZIP\",\"action\":\"skipped\",\"reason\":\"already in the master listing\"}\n");
  // Paths are the Linux paths where the files are, not the setup's DOS ones.
  UploadOutcome same{"B.ZIP", "skipped", "same content", {}, {}, {}, {}, "C:\\DOWN\\A.ZIP"};
  same.sameAsPath = "/srv/rbbs/down/a.zip";
  // Both sides are parsed first, so key order does not count here; the DOS name in sameAs must not
  // show up.
  EXPECT_EQ(json::parse(FileOutcomeJsonLine(same)),
            json::parse(R"({"file":"B.ZIP","action":"skipped","reason":"same content",)"
                        R"("same_as":"/srv/rbbs/down/a.zip"})"));
  // Warnings and sysop counts of zero are left out, not written as 0.
  EXPECT_EQ(SummaryJsonLine({3, 2, 1}, true),
            "{\"summary\":true,\"added\":3,\"skipped\":2,\"failed\":1,\"dry_run\":true}\n");
}

}  // namespace
}  // namespace taglis
