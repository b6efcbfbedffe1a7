/*
 * Turns the owner marker's set_at text into milliseconds since 1970-01-01T00:00:00Z and measures
 * its age. parse_set_at splits the text at 'T', '-', '.' and ':', reads each field with
 * parse_decimal and turns the date into a day count with days_from_civil. All arithmetic runs in
 * 128 bits, so only the final saturate has to fit the result into int64.
 */
#include "watchdog/set_at.h"

#include <limits>
#include <string>
#include <vector>

#include "watchdog/decimal.h"

namespace quorvane {
namespace {

using Int128 = __int128;
constexpr std::uint64_t kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kI64Max = std::numeric_limits<std::int64_t>::max();

// Always returns at least one part and keeps empty ones, so "2024--01" gives three parts with an
// empty middle; when find returns npos, substr takes the rest of the text.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Days from 1970-01-01 in the proleptic Gregorian calendar, with the year starting on March 1.
Int128 days_from_civil(Int128 year, unsigned month, unsigned day) {
  // Starting the year in March puts the leap day last: for 1970-01-01, year becomes 1969, era 4,
  // year_of_era 369, day_of_year 306, day_of_era 135080, and 4*146097 + 135080 - 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 first makes the division round down for negative years.
  const Int128 era = (year >= 0 ? year : year - 399) / 400;
  const Int128 year_of_era = year - era * 400;
  const Int128 day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const Int128 day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::int64_t saturate(Int128 value) {
  constexpr Int128 lo = std::numeric_limits<std::int64_t>::min();
  constexpr Int128 hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value < lo ? lo : value > hi ? hi : value);
}

// The first three digits of the fraction, padded with zeros: truncation, not rounding.
std::optional<std::uint64_t> parse_millis(std::string_view fraction) {
  std::string digits(fraction.substr(0, 3));
  while (digits.size() < 3) digits += '0';
  // The limit never binds here: three digits reach at most 999.
  return parse_decimal(digits, kU32Max);
}

}  // namespace

std::optional<std::int64_t> parse_set_at(std::string_view text) {
  if (!text.ends_with('Z')) return std::nullopt;
  text.remove_suffix(1);
  const std::size_t t = text.find('T');
  if (t == std::string_view::npos) return std::nullopt;
  const auto date = split(text.substr(0, t), '-');
  std::string_view time = text.substr(t + 1);
  std::string_view fraction = "0";
  if (const std::size_t dot = time.find('.'); dot != std::string_view::npos) {
    fraction = time.substr(dot + 1);
    time = time.substr(0, dot);
  }
  const auto clock = split(time, ':');
  if (date.size() != 3 || clock.size() != 3) return std::nullopt;

  // Only the year may reach int64's maximum; the other fields stop at 2^32-1, so 4294967296 as an
  // hour fails while 4294967295 is read.
  const auto year = parse_decimal(date[0], kI64Max);
  const auto month = parse_decimal(date[1], kU32Max);
  const auto day = parse_decimal(date[2], kU32Max);
  const auto hour = parse_decimal(clock[0], kU32Max);
  const auto minute = parse_decimal(clock[1], kU32Max);
  const auto second = parse_decimal(clock[2], kU32Max);
  const auto millis = parse_millis(fraction);
  if (!year || !month || !day || !hour || !minute || !second || !millis) return std::nullopt;
  // Hours, minutes and seconds are not bounded, so 25:61:61 rolls into the next day.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;

  const Int128 days = days_from_civil(static_cast<Int128>(*year), static_cast<unsigned>(*month),
                                      static_cast<unsigned>(*day));
  const Int128 seconds = days * 86400 + static_cast<Int128>(*hour) * 3600 +
                         static_cast<Int128>(*minute) * 60 + static_cast<Int128>(*second);
  // A year near int64's maximum gives a count far beyond 64 bits; 128 bits hold it and saturate
  // clamps it to int64's maximum.
  return saturate(seconds * 1000 + static_cast<Int128>(*millis));
}

std::int64_t marker_age_ms(std::int64_t now_ms, std::int64_t set_at_ms) {
  // 0 - INT64_MIN needs one bit more than int64 has; the 128-bit difference is clamped instead.
  return saturate(static_cast<Int128>(now_ms) - set_at_ms);
}

}  // namespace quorvane
