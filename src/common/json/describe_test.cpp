/*
 * Checks the three formatting functions against tables of inputs and expected texts, labelling
 * each failed expectation with its expected text.
 */
#include "common/json/describe.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quorvane::json {
namespace {

TEST(JsonDescribeTest, FloatsShowTheShortestExactTextWithoutExponent) {
  struct Case {
    double value;
    std::string expected;
  };
  // 18446744073709551616.0 has the shortest digits 18446744073709552 at exponent 19, so three
  // zeros pad it to 20 places. For -32364812750207.3125 the 17-digit candidates ending in 312 and
  // 313 are equally close, and 313 is expected. 0.5 is no tie, since its exact digit after the 5
  // is 0.
  const Case cases[] = {
      {1.0, "1"},
      {-0.0, "-0"},
      {0.0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {0.30000000000000004, "0.30000000000000004"},
      {1e3, "1000"},
      {1e21, "1000000000000000000000"},
      {1e-7, "0.0000001"},
      {123456789.125, "123456789.125"},
      {18446744073709551616.0, "18446744073709552000"},
      {1.5e300, "15" + std::string(299, '0')},
      {5e-324, "0." + std::string(323, '0') + "5"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      // Two shortest candidates equally close to the value: the higher one.
      {791480295385742.25, "791480295385742.3"},
      {-32364812750207.3125, "-32364812750207.313"},
      {0.5, "0.5"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_text(c.value), c.expected) << c.expected;
}

TEST(JsonDescribeTest, QuotedTextEscapesWhatDoesNotPrint) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"it's", R"("it's")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\r\n", R"("\t\r\n")"},
      {std::string_view("\0", 1), R"("\0")"},
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"\b\f", R"("\u{8}\u{c}")"},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\""},
      {"\xC2\xA0", R"("\u{a0}")"},        // no-break space
      {"\xC2\xAD", R"("\u{ad}")"},        // soft hyphen
      {"e\xCC\x81", R"("e\u{301}")"},     // combining acute accent
      {"\xE2\x80\x8B", R"("\u{200b}")"},  // zero width space
      {"\xE2\x80\xA8", R"("\u{2028}")"},  // line separator
      {"\xEE\x80\x80", R"("\u{e000}")"},  // private use
      {"\xEF\xBF\xBF", R"("\u{ffff}")"},  // noncharacter
      {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},
      {"\xE3\x80\x80", R"("\u{3000}")"},     // ideographic space
      {"\xEF\xBC\xA1", "\"\xEF\xBC\xA1\""},  // fullwidth A prints
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_text(c.text), c.expected) << c.expected;
}

TEST(JsonDescribeTest, NumbersNameTheirKind) {
  // The largest uint64 checks that the unsigned kind keeps its full range, and -0.0 checks that
  // the sign survives as a float.
  EXPECT_EQ(describe_number(Number::of_unsigned(18446744073709551615u)),
            "integer `18446744073709551615`");
  EXPECT_EQ(describe_number(Number::of_signed(-5)), "integer `-5`");
  EXPECT_EQ(describe_number(Number::of_float(-0.0)), "floating point `-0`");
}

}  // namespace
}  // namespace quorvane::json
