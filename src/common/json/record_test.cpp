/*
 * Tests read_record through Pair, a required string plus an optional nullable integer. It checks
 * that the object and array forms read alike, and that each fault gives the expected message and
 * position.
 */
#include "common/json/record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvane::json {
namespace {

struct Pair {
  std::string name;
  std::optional<std::int64_t> count;
};

// "OK name=<name> count=<count or ->" or the reader's message.
std::string read_pair(std::string_view text) {
  Pair pair;
  // The lambdas capture pair by reference, so each field writes straight into it; read_i64 serves
  // as the nullable's value reader.
  const Field fields[] = {
      {"name", Presence::Required, [&](Reader& r) { return read_string(r, pair.name); }},
      {"count", Presence::Optional,
       [&](Reader& r) { return read_nullable(r, pair.count, read_i64); }},
  };
  Reader reader(text);
  // finish must succeed as well, so text left after the record also fails; either way the reader's
  // message is returned.
  if (!read_record(reader, "Pair", fields) || !reader.finish()) return reader.error_text();
  // An unset count prints as "-", so an absent member and a null one look the same.
  return "OK name=" + pair.name + " count=" + (pair.count ? std::to_string(*pair.count) : "-");
}

TEST(JsonRecordTest, ObjectAndArrayFormsReadAlike) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {R"({"name":"a","count":3})", "OK name=a count=3"},
      {R"({"count":3,"name":"a"})", "OK name=a count=3"},
      {R"(["a",3])", "OK name=a count=3"},
      {R"({"name":"a"})", "OK name=a count=-"},
      {R"({"name":"a","count":null})", "OK name=a count=-"},
      {R"(["a",null])", "OK name=a count=-"},
      {R"({"x":[{"name":5}],"name":"a","x":1})", "OK name=a count=-"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pair(c.text), c.expected) << c.text;
}

// Faults about the record are reported where its closing bracket left the cursor, or right
// after the key of a repeated member; faults in a member's value where reading that value
// stopped.
TEST(JsonRecordTest, RecordFaultsArePositionedWhereReadingStopped) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {R"({"count":1} )", "missing field `name` at line 1 column 11"},
      {R"({"count":1)", "EOF while parsing an object at line 1 column 10"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
      {R"(["a",1,2])", "trailing characters at line 1 column 8"},
      {R"({"name":"a","name" :"b"})", "duplicate field `name` at line 1 column 19"},
      {R"({"count":null,"count":1})", "duplicate field `count` at line 1 column 21"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"name":"a","count":"7"})",
       "invalid type: string \"7\", expected i64 at line 1 column 23"},
      {R"({"name":"a","count":1.0})",
       "invalid type: floating point `1`, expected i64 at line 1 column 23"},
      {R"({"name":"a","count":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 39"},
      {"\"Pair\"", "invalid type: string \"Pair\", expected struct Pair at line 1 column 6"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_pair(c.text), c.expected) << c.text;
}

// Checks the singular "element" and that an empty array reports a length of 0.
TEST(JsonRecordTest, LengthMessageCountsElementsInTheSingular) {
  std::string value;
  const Field fields[] = {
      {"only", Presence::Required, [&](Reader& r) { return read_string(r, value); }},
  };
  Reader reader("[]");
  EXPECT_FALSE(read_record(reader, "Solo", fields));
  EXPECT_EQ(reader.error_text(),
            "invalid length 0, expected struct Solo with 1 element at line 1 column 2");
}

}  // namespace
}  // namespace quorvane::json
