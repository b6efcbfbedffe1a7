/*
 * Tests UTF-8 validation, step-by-step decoding with its one-byte advance on ill-formed input,
 * encoding at every length, and UTF-16 round trips with unpaired surrogates replaced.
 */
#include "common/utf.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Utf8Validity, AcceptsWellFormedAndRejectsTheRest) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xE2\x80\x94", true},       // em dash
      {"\xF0\x9F\x98\x80", true},   // outside the BMP
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // encoded surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x80", false},          // truncated
      {"\xFF", false},
      {"a\x80"
       "b",
       false},  // stray continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8Decode, GivesTheScalarValueOrNothingAndMovesOnOneByteWhenIllFormed) {
  // Holds 'a', a three-byte sequence, the same sequence cut after two bytes, and a four-byte
  // sequence.
  const std::string text = "a\xE2\x80\x94\xE2\x80\xF0\x9F\x98\x80";
  std::size_t pos = 0;
  EXPECT_EQ(decode_utf8(text, pos), U'a');
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(decode_utf8(text, pos), U'\u2014');
  EXPECT_EQ(pos, 4u);
  // At position 4, E2 wants three bytes, but the third byte is F0, not a continuation, so only one
  // byte is skipped.
  EXPECT_EQ(decode_utf8(text, pos), std::nullopt);  // cut off by the next lead byte
  EXPECT_EQ(pos, 5u);
  // Position 5 holds the 0x80 left over, a continuation byte with no lead.
  EXPECT_EQ(decode_utf8(text, pos), std::nullopt);  // the stray continuation byte
  EXPECT_EQ(pos, 6u);
  EXPECT_EQ(decode_utf8(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, text.size());
}

TEST(Utf8Encode, WritesEveryLength) {
  std::string out;
  // One scalar value for each UTF-8 length, from one byte to four.
  for (const char32_t c : {U'a', U'\u00E9', U'\u2014', U'\U0001F600'}) append_utf8(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x80\x94\xF0\x9F\x98\x80");
}

TEST(Utf16, RoundTripsAndReplacesUnpairedSurrogates) {
  const std::string text = "K\xE2\x84\xAA \xF0\x9F\x98\x80";
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
  // U+1F600 becomes the pair D83D DE00.
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
  // 0xD800 followed by 'b' is unpaired and becomes EF BF BD, the UTF-8 form of U+FFFD.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(utf16_to_utf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorvane
