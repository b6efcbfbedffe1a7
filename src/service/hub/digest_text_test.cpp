/*
 * Checks the hex spelling of chosen bytes, the empty digest, and a full 32-byte digest.
 */
#include "service/hub/digest_text.h"

#include <gtest/gtest.h>

#include <array>

namespace quorvane {
namespace {

TEST(DigestText, TwoLowerCaseDigitsPerByteHighNibbleFirst) {
  const std::array<std::uint8_t, 5> bytes{0x00, 0x0F, 0xA0, 0x7E, 0xFF};
  EXPECT_EQ(digest_text(bytes), "000fa07eff");
  EXPECT_EQ(digest_text({}), "");

  std::array<std::uint8_t, 32> digest{};
  // Byte i is i*8+1, so 1, 9, 17 and 25 give "01091119", and i = 28 to 31 gives 225 to 249, which
  // is "e1e9f1f9".
  for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 8 + 1);
  const std::string text = digest_text(digest);
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.substr(0, 8), "01091119");
  EXPECT_EQ(text.substr(56), "e1e9f1f9");
}

}  // namespace
}  // namespace quorvane
