#pragma once
// The reference tables of the JSON readers: tab-separated files with a header line and the
// columns id, input_hex (the input's bytes in lower-case hex) and expected (the outcome).

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::json {

struct FixtureRow {
  std::string id;
  std::string input;  // the decoded bytes
  std::string expected;
};

// The rows of `path` in file order; on failure none, with `error` saying why.
std::vector<FixtureRow> load_fixture_rows(const std::string& path, std::string& error);

// The tables' form of a text: a JSON string literal with \" \\ \b \t \n \f \r escaped, other
// control characters as \u00xx, everything else as it is.
std::string fixture_literal(std::string_view text);

}  // namespace quorvane::json
