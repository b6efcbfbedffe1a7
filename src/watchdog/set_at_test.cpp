/*
 * Pins the exact texts parse_set_at accepts and the numbers it returns, including its lenient
 * cases (plus signs, leading zeros, unbounded clock fields, day 31 of any month) and saturation at
 * int64's maximum, and checks marker_age_ms's clamped subtraction.
 */
#include "watchdog/set_at.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();

TEST(ParseSetAt, ReadsMillisecondsSinceTheEpoch) {
  const struct {
    std::string_view text;
    std::int64_t millis;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"1969-12-31T23:59:59.999Z", -1},
      {"2024-05-01T12:34:56Z", 1714566896000},
      {"2024-05-01T12:34:56.000Z", 1714566896000},
      {"2024-05-01T12:34:56.789Z", 1714566896789},
      {"2024-05-01T12:34:56.1239Z", 1714566896123},  // truncated, not rounded
      {"2024-05-01T12:34:56.999999Z", 1714566896999},
      {"2024-05-01T12:34:56.123abcZ", 1714566896123},  // past three characters nothing is read
      {"2024-05-01T12:34:56.1Z", 1714566896100},
      {"2024-05-01T12:34:56.12Z", 1714566896120},
      {"2024-05-01T12:34:56.Z", 1714566896000},
      {"+2024-+05-+01T+12:+34:+56Z", 1714566896000},
      {"2024-05-01T12:34:56.+12Z", 1714566896012},  // the three characters "+12" read as 12
      {"002024-05-01T0012:34:56Z", 1714566896000},
      {"2000-02-29T00:00:00Z", 951782400000},
      {"2023-02-31T00:00:00Z", 1677801600000},  // February 31 is March 3 in 2023
      {"2024-05-01T25:61:61Z", 1714615321000},  // clock fields are not range-checked
      {"0000-03-01T00:00:00Z", -62162035200000},
      {"0001-01-01T00:00:00Z", -62135596800000},
      {"2024-05-01T4294967295:00:00Z", 1714521600000 + 4294967295LL * 3600000},
      {"9223372036854775807-12-31T00:00:00Z", kI64Max},  // saturates
  };
  // Only the first three fraction characters are read, so ".123abc" yields 123 and an empty
  // fraction counts as 000.
  for (const auto& c : cases) EXPECT_EQ(parse_set_at(c.text), c.millis) << c.text;
}

TEST(ParseSetAt, RejectsEverythingElse) {
  for (std::string_view text : {
           "2024-05-01 12:34:56Z",
           "2024-05-01T12:34Z",
           "2024-05-01T12:34:56:00Z",
           "2024-05-01T12:34:56",
           "2024-05-01T12:34:56z",
           "2024-05-01T12:34:56+00:00",
           "2024-05-01T12:34:56.1a9Z",
           "2024-05-01T12:34:56.-12Z",
           "2024-13-01T00:00:00Z",
           "2024-00-01T00:00:00Z",
           "2024-05-00T00:00:00Z",
           "2024-05-32T00:00:00Z",
           "2024-05T00:00:00Z",
           "2024-05-01-01T00:00:00Z",
           "-2024-05-01T00:00:00Z",
           "2024-05-01TT12:34:56Z",
           "2024-05-01T-1:34:56Z",
           "2024-05-01T+:34:56Z",
           "2024-05-01T:34:56Z",
           "2024-05-01T4294967296:00:00Z",
           "99999999999999999999-01-01T00:00:00Z",
           "２０２４-05-01T00:00:00Z",
           "Z",
           "",
       }) {
    // A lowercase z, a missing Z, too few or too many fields, a fraction whose first three
    // characters are not a number, a leading minus, an overlong year and full-width digits are all
    // refused.
    EXPECT_EQ(parse_set_at(text), std::nullopt) << text;
  }
}

TEST(MarkerAgeMs, SubtractsWithoutOverflow) {
  EXPECT_EQ(marker_age_ms(1000, 0), 1000);
  // Inside the int64 range it is plain subtraction: a set_at an hour ahead gives -3600000.
  EXPECT_EQ(marker_age_ms(0, 3600000), -3600000);
  // 0 - INT64_MIN is 2^63, one past the maximum, so it clamps; -10 - INT64_MAX falls below the
  // minimum and clamps the other way.
  EXPECT_EQ(marker_age_ms(0, kI64Min), kI64Max);
  EXPECT_EQ(marker_age_ms(-10, kI64Max), kI64Min);
}

}  // namespace
}  // namespace quorvane
