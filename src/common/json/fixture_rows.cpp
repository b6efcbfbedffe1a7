/*
 * Reads reference tables line by line, skipping the first line and blank lines and dropping a
 * trailing CR. Each line is split at its first two tabs, and the middle column is hex-decoded into
 * the row's input. One malformed line discards the whole table, returning no rows and an error
 * naming the file line.
 */
#include "common/json/fixture_rows.h"

#include <fstream>
#include <sstream>

#include "common/json/string_literal.h"

namespace quorvane::json {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Odd lengths and non-hex characters are refused. Both letter cases are accepted, and "7b" gives 7
// * 16 + 11 = 123.
bool decode_hex(std::string_view hex, std::string& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = hex_digit(hex[i]);
    const int low = hex_digit(hex[i + 1]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
  }
  return true;
}

}  // namespace

std::vector<FixtureRow> load_fixture_rows(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "cannot open " + path;
    return {};
  }
  std::vector<FixtureRow> rows;
  std::string line;
  std::size_t number = 0;
  while (std::getline(file, line)) {
    // Counted before any skipping, so blank lines still advance the number given in errors.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1 || line.empty()) continue;  // the header
    const std::size_t first_tab = line.find('\t');
    const std::size_t second_tab =
        first_tab == std::string::npos ? std::string::npos : line.find('\t', first_tab + 1);
    FixtureRow row;
    // With no first tab, second_tab is npos too, so substr is never reached with npos. The
    // expected column is everything after the second tab, further tabs included.
    if (second_tab == std::string::npos ||
        !decode_hex(std::string_view(line).substr(first_tab + 1, second_tab - first_tab - 1),
                    row.input)) {
      error = path + ": line " + std::to_string(number) + " is not id<TAB>hex<TAB>expected";
      return {};
    }
    row.id = line.substr(0, first_tab);
    row.expected = line.substr(second_tab + 1);
    rows.push_back(std::move(row));
  }
  if (rows.empty()) error = path + " holds no rows";
  return rows;
}

std::string fixture_literal(std::string_view text) { return string_literal(text); }

}  // namespace quorvane::json
