#pragma once
// The owner marker's set_at time and its age limit.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvane {

// Oldest set_at that still qualifies a marker: exactly this many milliseconds is still young.
inline constexpr std::int64_t MARKER_MAX_AGE_MS = 604'800'000;  // 7 days

// Milliseconds since 1970-01-01T00:00:00Z of "YYYY-MM-DDThh:mm:ss[.fff...]Z". The fields are not
// range-checked beyond month 1-12 and day 1-31 (February 31 counts as early March). Values beyond
// the 64-bit range saturate.
std::optional<std::int64_t> parse_set_at(std::string_view text);

// now_ms - set_at_ms without overflow; negative for a set_at in the future.
std::int64_t marker_age_ms(std::int64_t now_ms, std::int64_t set_at_ms);

}  // namespace quorvane
