/*
 * Maps each byte to two hex digits, high nibble first; for example, 0xA0 gives "a0" and 0x0F gives
 * "0f".
 */
#include "service/hub/digest_text.h"

namespace quorvane {

std::string digest_text(std::span<const std::uint8_t> digest) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (const std::uint8_t byte : digest) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0x0F];
  }
  return text;
}

}  // namespace quorvane
