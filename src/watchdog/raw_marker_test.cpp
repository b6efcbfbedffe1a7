#include "watchdog/raw_marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json/fixture_rows.h"

namespace quorvane {
namespace {

std::string integer_text(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string text_literal(const std::optional<std::string>& value) {
  return value ? json::fixture_literal(*value) : "-";
}

// The outcome in the reference table's form.
std::string outcome(std::string_view text) {
  const auto read = read_raw_marker(text);
  if (const auto* message = std::get_if<std::string>(&read)) return "ERR " + *message;
  const auto& m = std::get<RawMarker>(read);
  return "OK schema_version=" + integer_text(m.schema_version) + " host=" + text_literal(m.host) +
         " port=" + integer_text(m.port) + " proxy_server=" + text_literal(m.proxy_server) +
         " set_at=" + text_literal(m.set_at) + " pid=" + integer_text(m.pid);
}

TEST(RawMarkerTest, EveryReferenceRowGivesItsOutcome) {
  std::string error;
  const auto rows = json::load_fixture_rows(QUORVANE_FIXTURES_DIR "/json-owner-marker.tsv", error);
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
