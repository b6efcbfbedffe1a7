/*
 * Unit tests for the probe record: first-error-wins in set_error, and the exact JSON text to_json
 * produces, including its escaping.
 */
#include "pipe_probe/probe_result.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ProbeResultSetError, TheFirstFailureWins) {
  ProbeResult result;
  result.set_error("connect", "client connect error: first");
  result.set_error("timeout", "probe exceeded 1500ms budget");
  result.set_error("connect", "client connect error: second");
  EXPECT_EQ(result.error_layer, "connect");
  EXPECT_EQ(result.error, "client connect error: first");
}

// The whole-record comparison proves that set_error touches only the two error fields and leaves
// the flags and pipe name as they were.
TEST(ProbeResultSetError, KeepsTheFlagsAndPipeName) {
  ProbeResult result;
  result.listener_ok = true;
  result.pipe_name = "\\\\.\\pipe\\x";
  result.set_error("roundtrip", "payload mismatch");
  ProbeResult expected;
  expected.listener_ok = true;
  expected.pipe_name = "\\\\.\\pipe\\x";
  expected.error_layer = "roundtrip";
  expected.error = "payload mismatch";
  EXPECT_EQ(result, expected);
}

// Both fixed records are compared against the full text, which pins key order, the absence of
// spaces and the empty pipe_name.
TEST(ProbeResultJson, FixedRecordsAreCompactWithKeysInFieldOrder) {
  EXPECT_EQ(
      to_json(busy_result()),
      R"({"ok":false,"listener_ok":false,"client_connect_ok":false,"roundtrip_ok":false,)"
      R"("timed_out":false,"error_layer":"busy","error":"another pipe probe is still running",)"
      R"("pipe_name":""})");
  EXPECT_EQ(to_json(join_failure_result()),
            R"({"ok":false,"listener_ok":false,"client_connect_ok":false,"roundtrip_ok":false,)"
            R"("timed_out":false,"error_layer":"join","error":"probe worker join error",)"
            R"("pipe_name":""})");
}

TEST(ProbeResultJson, SuccessHasNullErrorsAndDoubledBackslashes) {
  ProbeResult result;
  result.ok = result.listener_ok = result.client_connect_ok = result.roundtrip_ok = true;
  // The runtime string begins with two backslashes. JSON doubles every backslash, so the expected
  // text shows four there and two before each later separator.
  result.pipe_name = "\\\\.\\pipe\\QuorvanePipeProbe_1234_0";
  EXPECT_EQ(to_json(result),
            R"({"ok":true,"listener_ok":true,"client_connect_ok":true,"roundtrip_ok":true,)"
            R"("timed_out":false,"error_layer":null,"error":null,)"
            R"("pipe_name":"\\\\.\\pipe\\QuorvanePipeProbe_1234_0"})");
}

TEST(ProbeResultJson, EachBooleanLandsUnderItsOwnKey) {
  ProbeResult result;
  result.listener_ok = true;
  result.timed_out = true;
  EXPECT_EQ(to_json(result),
            R"({"ok":false,"listener_ok":true,"client_connect_ok":false,"roundtrip_ok":false,)"
            R"("timed_out":true,"error_layer":null,"error":null,"pipe_name":""})");
}

TEST(ProbeResultJson, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string text;
    std::string json;
  } cases[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"a\\b", R"("a\\b")"},
      {"line\nnext\r\ttab", R"("line\nnext\r\ttab")"},
      {"\b\f", R"("\b\f")"},
      {std::string("nul\0end", 7), R"("nul\u0000end")"},
      {"\x01\x1f", R"("\u0001\u001f")"},
      {"slash / and DEL \x7f stay", "\"slash / and DEL \x7f stay\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},  // UTF-8 as it is
  };
  for (const auto& c : cases) {
    ProbeResult result;
    result.set_error("roundtrip", c.text);
    const std::string json = to_json(result);
    // Searching for the error member followed by the pipe_name key checks the escaped text and
    // also that it ends exactly where the next member begins.
    EXPECT_NE(json.find(R"("error":)" + c.json + R"(,"pipe_name")"), std::string::npos)
        << c.json << " in " << json;
  }
}

}  // namespace
}  // namespace quorvane
