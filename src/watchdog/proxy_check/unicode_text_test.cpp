#include "watchdog/proxy_check/unicode_text.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(WhiteSpace, FollowsTheWhiteSpacePropertyNotIsspace) {
  for (char32_t c :
       std::initializer_list<char32_t>{0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680,
                                       0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000}) {
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
  // Information separators, zero-width space and the byte-order mark are not White_Space.
  for (char32_t c : std::initializer_list<char32_t>{0x1C, 0x1D, 0x1E, 0x1F, 0x200B, 0xFEFF, 0x180E,
                                                    0x00, 'a', 0x2030}) {
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(ToLowerFull, MapsEveryScriptAndLength) {
  const struct {
    std::string_view input, lower;
  } cases[] = {
      {"LocalHost", "localhost"},
      {"LOOPBAC\xE2\x84\xAA", "loopback"},       // U+212A KELVIN SIGN
      {"\xC4\xB0", "i\xCC\x87"},                 // U+0130 becomes two code points
      {"\xCE\x91\xCE\xA3", "\xCE\xB1\xCF\x83"},  // Greek capital alpha, sigma
      {"\xD0\x96", "\xD0\xB6"},                  // Cyrillic Zhe
      {"\xC4\x80\xC4\x81", "\xC4\x81\xC4\x81"},  // U+0100 (run of stride 2), U+0101 as is
      {"\xC5\xB8", "\xC3\xBF"},                  // U+0178 Y with diaeresis
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // U+10400 Deseret, four bytes
      {"\xE2\x84\xAB", "\xC3\xA5"},              // U+212B ANGSTROM SIGN
      {"127.0.0.1 ::1", "127.0.0.1 ::1"},
      {"A\xFF", "a\xEF\xBF\xBD"},  // an ill-formed byte becomes U+FFFD
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower_full(c.input), c.lower) << c.input;
}

TEST(TrimWhiteSpace, DropsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string_view input, trimmed;
  } cases[] = {
      {"  a b  ", "a b"},
      {"\xE3\x80\x80"
       "x\xE2\x80\xA8",
       "x"},  // U+3000 and U+2028 at the ends
      {"\xC2\xA0\xC2\x85"
       "x\t\r\n",
       "x"},                               // U+00A0, U+0085
      {"\x1Cx\x1F", "\x1Cx\x1F"},          // not White_Space: kept
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},  // U+200B zero-width space: kept
      {" \xE2\x80\x83 ", ""},              // only white space
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.trimmed) << c.input;
}

}  // namespace
}  // namespace quorvane
