/*
 * Turns a FILETIME count into ISO-8601 UTC text. It subtracts the Unix epoch offset, splits the
 * remainder into whole days, second of day and truncated milliseconds, and lets civil_from_days
 * map the day count to a year, month and day.
 */
#include "storage/log_timestamp.h"

#include <cinttypes>
#include <cstdio>

#include "storage/calendar.h"

namespace quorvane {
namespace {

constexpr std::uint64_t kTicksPerSecond = 10'000'000;
constexpr std::uint64_t kTicksPerMillisecond = 10'000;
constexpr std::uint64_t kSecondsPerDay = 86'400;

}  // namespace

std::optional<std::string> format_log_timestamp(std::uint64_t filetime) {
  // Rejecting these readings first keeps the unsigned subtraction below from wrapping.
  if (filetime < FILETIME_UNIX_EPOCH) return std::nullopt;
  const std::uint64_t ticks = filetime - FILETIME_UNIX_EPOCH;
  // For example, 7'890'000 ticks past a whole second give 7'890'000 / 10'000 = 789 ms, and any
  // remainder below a millisecond is dropped.
  const auto millisecond = static_cast<unsigned>(ticks % kTicksPerSecond / kTicksPerMillisecond);
  const std::uint64_t seconds = ticks / kTicksPerSecond;
  const auto second_of_day = static_cast<unsigned>(seconds % kSecondsPerDay);
  const CivilDate date = civil_from_days(static_cast<std::int64_t>(seconds / kSecondsPerDay));

  // The largest reading gives a five-digit year: 25 characters and the terminator.
  char text[32];
  // %04 pads short years but lets longer ones widen, so a five-digit year prints in full within
  // the 32-byte buffer.
  const int length = std::snprintf(
      text, sizeof text, "%04" PRId64 "-%02u-%02uT%02u:%02u:%02u.%03uZ", date.year, date.month,
      date.day, second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60, millisecond);
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace quorvane
