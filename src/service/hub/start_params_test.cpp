/*
 * Checks parse_start_params against a reference table and by hand for the object and array forms,
 * skipped members, and the nesting limit.
 */
#include "service/hub/start_params.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json/fixture_check.h"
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
  json::expect_every_row_outcome(QUORVANE_FIXTURES_DIR "/json-start-body.tsv", outcome);
}

std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

TEST(StartParamsTest, ReadsTheObjectAndTheArrayForm) {
  const StartParams expected{"C:\\core\\core.exe", "--config=a b"};
  // The third body puts the fields out of order, behind a nested member the parser skips.
  for (
      const std::string_view body :
      {R"({"path":"C:\\core\\core.exe","arg":"--config=a b"})",
       R"( ["C:\\core\\core.exe", "--config=a b"] )",
       R"({"extra":{"deep":[1,2,{"x":null}]},"arg":"--config=a b","path":"C:\\core\\core.exe"})"}) {
    const auto parsed = parse_start_params(body);
    ASSERT_TRUE(std::holds_alternative<StartParams>(parsed)) << body;
    EXPECT_EQ(std::get<StartParams>(parsed), expected) << body;
  }
}

// A member the service ignores may nest up to the limit, counting the body's own object; the
// limit is checked once the body has been read, so faults in the text are reported first.
TEST(StartParamsTest, IgnoredMembersNestWithinTheLimit) {
  const auto body = [](std::size_t depth, std::string_view inner = "") {
    return R"({"path":"p","arg":"a","x":)" + repeat("[", depth) + std::string(inner) +
           repeat("]", depth) + "}";
  };
  // 126 arrays plus the outer object are accepted; one more level is refused.
  EXPECT_EQ(outcome(body(126)), R"(OK path="p" arg="a")");
  // The prefix is 26 characters, so column 153 is the 127th bracket: the error names where the
  // limit was passed, even for 100,000 brackets.
  EXPECT_EQ(outcome(body(127)), "ERR recursion limit exceeded at line 1 column 153");
  EXPECT_EQ(outcome(body(100'000)), "ERR recursion limit exceeded at line 1 column 153");
  // Column 227 is the x after 200 brackets: the text fault outranks the depth fault.
  EXPECT_EQ(outcome(body(200, "x")), "ERR expected value at line 1 column 227");
  // The body ends at column 427 (26 + 200 + 200 + 1), so the comma is at 428.
  EXPECT_EQ(outcome(body(200) + ","), "ERR trailing characters at line 1 column 428");
  // The 16-character prefix plus 400 brackets puts the closing brace, where the missing field is
  // found, at column 417.
  EXPECT_EQ(outcome(R"({"path":"p","x":)" + repeat("[", 200) + repeat("]", 200) + "}"),
            "ERR missing field `arg` at line 1 column 417");
}

TEST(StartParamsTest, DeepBodyOfTheWrongShapeIsRefusedAtOnce) {
  // A value of the wrong type for the record is refused there, so the depth limit never comes into
  // play.
  EXPECT_EQ(outcome(repeat("[", 100'000)),
            "ERR invalid type: sequence, expected a string at line 1 column 1");
  EXPECT_EQ(outcome(R"({"path":)" + repeat("{\"a\":", 100'000)),
            "ERR invalid type: map, expected a string at line 1 column 8");
}

}  // namespace
}  // namespace quorvane
