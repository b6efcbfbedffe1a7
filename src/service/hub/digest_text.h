#pragma once
// The text form of a digest: two lower-case hex digits per byte, in digest order.

#include <cstdint>
#include <span>
#include <string>

namespace quorvane {

std::string digest_text(std::span<const std::uint8_t> digest);

}  // namespace quorvane
