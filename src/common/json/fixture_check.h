#pragma once
// A reader's test against its reference table: every row, with each failing row reported.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/json/fixture_rows.h"

namespace quorvane::json {

// Expects `outcome` of each row's input to be the row's expected text. Every failing row is
// reported with both texts, so one run shows them all, and the count of them closes the test.
template <class Outcome>
void expect_every_row_outcome(const std::string& path, Outcome outcome) {
  std::string error;
  const auto rows = load_fixture_rows(path, error);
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

}  // namespace quorvane::json
