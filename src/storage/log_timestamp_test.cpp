/*
 * Checks format_log_timestamp at the edges of its arithmetic: millisecond truncation, the end of a
 * minute, the century leap-year rule on both sides of February, a year change, the step to
 * five-digit years and the largest uint64 reading. It also checks that readings before 1970 are
 * rejected.
 */
#include "storage/log_timestamp.h"

#include <gtest/gtest.h>

#include <limits>

namespace quorvane {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;

// A wall-clock reading `seconds` after 1970 (Unix time) plus `ticks` of 100 ns.
constexpr std::uint64_t at(std::uint64_t seconds, std::uint64_t ticks = 0) {
  // 116444736000000000 is FILETIME_UNIX_EPOCH written out, so the expected texts do not depend on
  // the constant under test.
  return 116444736000000000 + seconds * kTicksPerSecond + ticks;
}

TEST(LogTimestamp, FormatsUtcWithTruncatedMilliseconds) {
  struct Case {
    std::uint64_t filetime;
    const char* text;
  } cases[] = {
      {at(0), "1970-01-01T00:00:00.000Z"},
      {at(0, 9'999), "1970-01-01T00:00:00.000Z"},  // 0.9999 ms rounds down
      {at(0, 10'000), "1970-01-01T00:00:00.001Z"},
      {at(59, 9'999'999), "1970-01-01T00:00:59.999Z"},
      {at(951782400 - 1, 9'999'999), "2000-02-28T23:59:59.999Z"},
      {at(951782400 + 45296, 7'890'000), "2000-02-29T12:34:56.789Z"},
      {at(4107456000 + 86399), "2100-02-28T23:59:59.000Z"},
      {at(4107542400), "2100-03-01T00:00:00.000Z"},
      {at(946684800 - 1, 9'990'000), "1999-12-31T23:59:59.999Z"},  // last millisecond of a year
      {at(946684800), "2000-01-01T00:00:00.000Z"},
      {at(253402300800 - 1, 9'999'999), "9999-12-31T23:59:59.999Z"},
      {at(253402300800), "10000-01-01T00:00:00.000Z"},
      {std::numeric_limits<std::uint64_t>::max(), "60056-05-28T05:36:10.955Z"},
  };
  // ASSERT stops the test at an empty result, since *text would then be invalid.
  for (const auto& c : cases) {
    const std::optional<std::string> text = format_log_timestamp(c.filetime);
    ASSERT_TRUE(text.has_value()) << c.text;
    EXPECT_EQ(*text, c.text);
  }
}

TEST(LogTimestamp, GivesNothingBefore1970) {
  // Readings from zero up to one tick below the epoch must give nothing.
  for (std::uint64_t filetime :
       {std::uint64_t{0}, FILETIME_UNIX_EPOCH - 10'000, FILETIME_UNIX_EPOCH - 1}) {
    EXPECT_EQ(format_log_timestamp(filetime), std::nullopt) << filetime;
  }
}

}  // namespace
}  // namespace quorvane
