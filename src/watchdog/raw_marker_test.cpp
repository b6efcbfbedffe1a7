#include "watchdog/raw_marker.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/json/fixture_check.h"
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
  json::expect_every_row_outcome(QUORVANE_FIXTURES_DIR "/json-owner-marker.tsv", outcome);
}

TEST(RawMarkerTest, ObjectAndSixElementArrayReadAlike) {
  RawMarker expected;
  expected.schema_version = 2;
  expected.host = "localhost";
  expected.port = 7890;
  expected.proxy_server = "127.0.0.1:7890";
  expected.set_at = "2024-05-01T12:34:56.789Z";
  expected.pid = -12;
  for (const std::string_view text : {
           R"({"schema_version":2,"host":"localhost","port":7890,"proxy_server":"127.0.0.1:7890",)"
           R"("set_at":"2024-05-01T12:34:56.789Z","pid":-12,"note":{"any":[true]}})",
           R"([2,"localhost",7890,"127.0.0.1:7890","2024-05-01T12:34:56.789Z",-12])",
           "\r\n\t [2,\"localhost\",7890,\"127.0.0.1:7890\",\"2024-05-01T12:34:56.789Z\",-12]\n",
       }) {
    EXPECT_EQ(parse_raw_marker(text), expected) << text;
  }
}

TEST(RawMarkerTest, NullAndAbsenceAreAlike) {
  const RawMarker nothing;
  EXPECT_EQ(parse_raw_marker("{}"), nothing);
  EXPECT_EQ(parse_raw_marker(R"({"host":null,"port":null,"pid":null})"), nothing);
  EXPECT_EQ(parse_raw_marker("[null,null,null,null,null,null]"), nothing);
}

// Values are not judged here (a port of 0 or a version of 7 is read as it is); only the form.
TEST(RawMarkerTest, OnlyTheFormMakesAMarkerUnusable) {
  EXPECT_EQ(parse_raw_marker(R"({"schema_version":7,"port":0})")->port, 0);
  EXPECT_EQ(parse_raw_marker(R"({"port":-9223372036854775808})")->port,
            std::numeric_limits<std::int64_t>::min());
  for (const std::string_view text : {
           "\xEF\xBB\xBF{}",          // byte-order mark
           "\f{}",                    // not JSON whitespace
           "{} x",                    // trailing characters
           R"({"port":1,"port":2})",  // a member twice
           R"({"port":null,"port":null})",
           R"({"port":"7890"})",                    // integer given as a string
           R"({"port":7890.0})",                    // ... with a fraction
           R"({"port":1e3})",                       // ... with an exponent
           R"({"pid":9223372036854775808})",        // ... beyond 64 bits
           R"({"host":5})",                         // string given as a number
           R"({"host":"\ud800"})",                  // an unpaired surrogate
           "[null,null,null,null,null]",            // five elements
           "[null,null,null,null,null,null,null]",  // seven elements
           "null",
           "",
       }) {
    EXPECT_EQ(parse_raw_marker(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace quorvane
