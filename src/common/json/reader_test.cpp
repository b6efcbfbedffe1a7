#include "common/json/reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace quorvane::json {
namespace {

// Skips one whole document: "OK" or the reader's message.
std::string skim(std::string_view text) {
  Reader reader(text);
  if (reader.skip_value() && reader.finish()) return "OK";
  return reader.error_text();
}

std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

TEST(JsonPositionTest, CountsLineFeedsAndBytes) {
  struct Case {
    std::string_view text;
    std::size_t offset, line, column;
  };
  const Case cases[] = {
      {"", 0, 1, 0},       {"abc", 3, 1, 3},       {"a\nbc", 2, 2, 0},
      {"a\nbc", 4, 2, 2},  {"a\r\nb", 4, 2, 1},     // a carriage return is an ordinary byte
      {"\r\r", 2, 1, 2},   {"\xC3\xA9x", 3, 1, 3},  // columns count bytes, not characters
      {"\n\n\n", 3, 4, 0},
  };
  for (const auto& c : cases) {
    const Position at = position_of(c.text, c.offset);
    EXPECT_EQ(at.line, c.line) << c.text << " @" << c.offset;
    EXPECT_EQ(at.column, c.column) << c.text << " @" << c.offset;
  }
}

TEST(JsonReaderTest, SkipsWellFormedValuesOfEveryKind) {
  for (const std::string_view text :
       {"null", "true", "false", "0", "-0", "12.5e-3", "1E+2", "\"\"", "\"a\\\"\\u00e9\"", "[]",
        "{}", " [1, [2, {\"a\": [null, {}]}], \"s\"] ", "{\"a\":{\"b\":{\"c\":[]}}}",
        "1e99999999999", "-99999999999999999999999999", "\t\r\n{ \"k\" : 1 }\n"}) {
    EXPECT_EQ(skim(text), "OK") << text;
  }
}

// A skipped value is only checked for its form: its strings' bytes and \u code points and its
// numbers' sizes are not looked at. The other faults are reported where they are found.
TEST(JsonReaderTest, SkippingChecksTheFormOnly) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"\"\xFF\xFE\"", "OK"},
      {"\"\\ud800\\udc00\\udc00\"", "OK"},
      {"[1e400, -1e400]", "OK"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"[1,]", "expected value at line 1 column 4"},
      {"{\"a\":1,}", "key must be a string at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "invalid number at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulL", "expected ident at line 1 column 4"},
      {"+1", "expected value at line 1 column 1"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(skim(c.text), c.expected) << c.text;
}

TEST(JsonReaderTest, NestingLimitCountsTheOutermostLevel) {
  EXPECT_EQ(skim(repeat("[", 127) + repeat("]", 127)), "OK");
  // The bracket that opens level 128 is reported at its own column.
  EXPECT_EQ(skim(repeat("[", 128) + repeat("]", 128)),
            "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(skim("\n" + repeat("{\"a\":", 200) + "1" + repeat("}", 200)),
            "recursion limit exceeded at line 2 column 636");
}

// The depth is reported only once the text has been read, so a fault in the text comes first.
TEST(JsonReaderTest, FaultInTheTextIsReportedBeforeTheNesting) {
  EXPECT_EQ(skim(repeat("[", 130) + "x" + repeat("]", 130)), "expected value at line 1 column 131");
  EXPECT_EQ(skim(repeat("[", 130)), "EOF while parsing a list at line 1 column 130");
  EXPECT_EQ(skim(repeat("[", 130) + repeat("]", 130) + ","),
            "trailing characters at line 1 column 261");
}

// The input's depth never reaches the call stack: a megabyte of brackets is read with a heap
// stack of one byte per level.
TEST(JsonReaderTest, VeryDeepInputDoesNotExhaustTheStack) {
  constexpr std::size_t kDepth = 1'000'000;
  EXPECT_EQ(skim(repeat("[", kDepth) + repeat("]", kDepth)),
            "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(skim(repeat("[", kDepth)), "EOF while parsing a list at line 1 column 1000000");
  EXPECT_EQ(skim(repeat("{\"\":", kDepth) + "0" + repeat("}", kDepth)),
            "recursion limit exceeded at line 1 column 509");
}

// Containers the caller reads itself count towards the same limit as skipped ones.
TEST(JsonReaderTest, EnteredContainersCountTowardsTheLimit) {
  const std::string text = repeat("[", 127) + "[0]" + repeat("]", 127);
  Reader reader(text);
  for (int level = 1; level <= 126; ++level) {
    ASSERT_TRUE(reader.enter_container()) << level;
    reader.eat();
  }
  ASSERT_TRUE(reader.enter_container());  // level 127
  reader.eat();
  EXPECT_FALSE(reader.enter_container());  // level 128
  EXPECT_EQ(reader.error_text(), "recursion limit exceeded at line 1 column 128");
}

struct NumberCase {
  std::string_view text;
  Number::Kind kind;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
};

std::string read_number(std::string_view text, Number& number) {
  Reader reader(text);
  const bool positive = text.front() != '-';
  if (!positive) reader.eat();
  return reader.parse_number(positive, number) ? "OK" : reader.error_text();
}

TEST(JsonNumberTest, IntegersStayExactWhileTheyFit64Bits) {
  using K = Number::Kind;
  constexpr auto kMaxU = std::numeric_limits<std::uint64_t>::max();
  constexpr auto kMinI = std::numeric_limits<std::int64_t>::min();
  const NumberCase cases[] = {
      {"0", K::Unsigned, 0},
      {"18446744073709551615", K::Unsigned, kMaxU},
      {"-1", K::Signed, 0, -1},
      {"-9223372036854775808", K::Signed, 0, kMinI},
      // Beyond 64 bits, and -0, a double.
      {"18446744073709551616", K::Float, 0, 0, 18446744073709551616.0},
      {"-9223372036854775809", K::Float, 0, 0, -9223372036854775808.0},
      {"-0", K::Float, 0, 0, -0.0},
      {"1.5", K::Float, 0, 0, 1.5},
      {"1e3", K::Float, 0, 0, 1000.0},
      {"123.456e-7", K::Float, 0, 0, 0.0000123456},
      {"1e-400", K::Float, 0, 0, 0.0},
      {"-1e-99999999999", K::Float, 0, 0, -0.0},
      {"5e-324", K::Float, 0, 0, 5e-324},
      {"1.7976931348623157e308", K::Float, 0, 0, 1.7976931348623157e308},
      // A dot without digits after an integer that already overflowed 64 bits is accepted.
      {"18446744073709551616.", K::Float, 0, 0, 18446744073709551616.0},
  };
  for (const auto& c : cases) {
    Number number;
    ASSERT_EQ(read_number(c.text, number), "OK") << c.text;
    EXPECT_EQ(number.kind, c.kind) << c.text;
    switch (c.kind) {
      case K::Unsigned:
        EXPECT_EQ(number.unsigned_value, c.unsigned_value) << c.text;
        break;
      case K::Signed:
        EXPECT_EQ(number.signed_value, c.signed_value) << c.text;
        break;
      case K::Float:
        EXPECT_EQ(number.float_value, c.float_value) << c.text;
        EXPECT_EQ(std::signbit(number.float_value), std::signbit(c.float_value)) << c.text;
        break;
    }
  }
}

TEST(JsonNumberTest, MalformedOrTooLargeNumbersFailWhereReadingStopped) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"1e99999999999", "number out of range at line 1 column 12"},
      {"1000000000000000000000000000000", "OK"},  // a double, in range
      {"18446744073709551615.,", "invalid number at line 1 column 22"},
      {"18446744073709551615.", "EOF while parsing a value at line 1 column 21"},
      // The fraction's first digit brings the exponent back to zero: no digit after the point.
      {"18446744073709551616.5,", "invalid number at line 1 column 23"},
      {"00", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
  };
  for (const auto& c : cases) {
    Number number;
    EXPECT_EQ(read_number(c.text, number), c.expected) << c.text;
  }
}

TEST(JsonStringTest, DecodesEscapesAndPairsSurrogates) {
  const std::string_view text = R"(a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00\u0000z")";
  Reader reader(text);
  std::string out;
  ASSERT_TRUE(reader.parse_string(out)) << reader.error_text();
  EXPECT_EQ(out, std::string("a\"\\/\b\f\n\r\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") +
                     std::string(1, '\0') + "z");
  EXPECT_FALSE(reader.peek().has_value());  // the closing quote was consumed
}

TEST(JsonStringTest, RefusesWhatIsNotValidText) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 4"},
      {"a\x1F\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 2"},
      {R"(\ud800")", "unexpected end of hex escape at line 1 column 7"},
      {R"(\ud800\n")", "unexpected end of hex escape at line 1 column 8"},
      {R"(\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 12"},
      {R"(\udc00")", "lone leading surrogate in hex escape at line 1 column 6"},
      {R"(\ud800)", "EOF while parsing a string at line 1 column 6"},
      {R"(\q")", "invalid escape at line 1 column 2"},
      {"abc", "EOF while parsing a string at line 1 column 3"},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    std::string out;
    EXPECT_FALSE(reader.parse_string(out)) << c.text;
    EXPECT_EQ(reader.error_text(), c.expected) << c.text;
  }
}

TEST(JsonReaderTest, InvalidTypeDescribesWhatWasFound) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"null", "invalid type: null, expected thing at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected thing at line 1 column 4"},
      {"false", "invalid type: boolean `false`, expected thing at line 1 column 5"},
      {"-7", "invalid type: integer `-7`, expected thing at line 1 column 2"},
      {"2.50", "invalid type: floating point `2.5`, expected thing at line 1 column 4"},
      {"\"a\\tb\"", "invalid type: string \"a\\tb\", expected thing at line 1 column 6"},
      {"[1]", "invalid type: sequence, expected thing at line 1 column 0"},
      {"{}", "invalid type: map, expected thing at line 1 column 0"},
      // What cannot be described is a fault in the text.
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    Reader reader(c.text);
    EXPECT_FALSE(reader.fail_invalid_type("thing"));
    EXPECT_EQ(reader.error_text(), c.expected) << c.text;
  }
}

TEST(JsonReaderTest, AdvanceKeepingFailureMovesTheCursorOnly) {
  Reader reader("  }");
  reader.fail_meaning("missing field `x`");
  reader.advance_keeping_failure([&] {
    reader.skip_whitespace();
    reader.eat();
    reader.fail_at_cursor(Syntax::TrailingCharacters);
  });
  reader.fix_position();
  EXPECT_EQ(reader.error_text(), "missing field `x` at line 1 column 3");
}

}  // namespace
}  // namespace quorvane::json
