#include "service/hub/start_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json/fixture_rows.h"

namespace quorvane {
namespace {

// The outcome in the reference table's form: "OK path=<literal> arg=<literal>" or "ERR <message>".
std::string outcome(std::string_view body) {
  const auto parsed = parse_start_params(body);
  if (const auto* error = std::get_if<JsonError>(&parsed)) return "ERR " + error->message;
  const auto& params = std::get<StartParams>(parsed);
  return "OK path=" + json::fixture_literal(params.path) +
         " arg=" + json::fixture_literal(params.arg);
}

TEST(StartParamsTest, EveryReferenceRowGivesItsOutcome) {
  std::string error;
  const auto rows = json::load_fixture_rows(QUORVANE_FIXTURES_DIR "/json-start-body.tsv", error);
  ASSERT_FALSE(rows.empty()) << error;
  std::vector<std::string> failing;
  for (const auto& row : rows) {
    const std::string got = outcome(row.input);
    if (got != row.expected) {
      failing.push_back(row.id);
      ADD_FAILURE() << row.id << "\n  expected: " << row.expected << "\n  got:      " << got;
    }
  }
  EXPECT_TRUE(failing.empty()) << failing.size() << " of " << rows.size() << " rows fail";
}

}  // namespace
}  // namespace quorvane
