/*
 * Checks which bytes string_literal escapes and that append_string_literal adds after existing
 * text.
 */
#include "common/json/string_literal.h"

#include <gtest/gtest.h>

namespace quorvane::json {
namespace {

TEST(StringLiteral, EscapesQuotesBackslashesAndControlCharactersOnly) {
  // The length of 13 keeps the embedded NUL; 0x7f and the two-byte UTF-8 sequence come out
  // unchanged.
  EXPECT_EQ(string_literal(std::string("a\"\\\b\f\n\r\t\0\x1f\x7f\xC3\xA9", 13)),
            "\"a\\\"\\\\\\b\\f\\n\\r\\t\\u0000\\u001f\x7f\xC3\xA9\"");
  EXPECT_EQ(string_literal(""), "\"\"");
}

TEST(StringLiteral, AppendsAfterWhatIsThere) {
  std::string out = "{";
  append_string_literal(out, "key");
  out += ':';
  append_string_literal(out, "C:\\x");
  EXPECT_EQ(out, "{\"key\":\"C:\\\\x\"");
}

}  // namespace
}  // namespace quorvane::json
