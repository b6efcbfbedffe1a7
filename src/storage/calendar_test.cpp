#include "storage/calendar.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Dates with their day numbers taken from Unix times (seconds / 86400), not from the code.
TEST(Calendar, KnownDatesConvertBothWays) {
  struct Case {
    std::int64_t days;
    CivilDate date;
  } cases[] = {
      {0, {1970, 1, 1}},          {-1, {1969, 12, 31}},
      {789, {1972, 2, 29}},  // first leap day after 1970
      {790, {1972, 3, 1}},        {10956, {1999, 12, 31}},
      {10957, {2000, 1, 1}},      {11016, {2000, 2, 29}},  // 2000 is divisible by 400: a leap year
      {19782, {2024, 2, 29}},     {47540, {2100, 2, 28}},
      {47541, {2100, 3, 1}},  // 2100 is divisible by 100 only: no 29 February
      {2932896, {9999, 12, 31}},  {2932897, {10000, 1, 1}},
      {21215624, {60056, 5, 28}},  // the day of the largest FILETIME
      {-719468, {0, 3, 1}},        // year 0 of the proleptic calendar, a leap year
      {-719469, {0, 2, 29}},      {-719529, {-1, 12, 31}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(civil_from_days(c.days), c.date) << c.days;
    EXPECT_EQ(days_from_civil(c.date.year, c.date.month, c.date.day), c.days) << c.days;
  }
}

bool is_leap(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kLengths[month - 1];
}

CivilDate next_day(CivilDate date) {
  if (date.day < days_in_month(date.year, date.month)) return {date.year, date.month, date.day + 1};
  if (date.month < 12) return {date.year, date.month + 1, 1};
  return {date.year + 1, 1, 1};
}

// Every day across several 400-year cycles, on both sides of 1970 and past year 10000, checked
// against a plain day-by-day count.
TEST(Calendar, EveryDayFollowsTheDayBeforeIt) {
  const std::int64_t first = days_from_civil(-801, 1, 1);
  const std::int64_t last = days_from_civil(12001, 12, 31);
  CivilDate expected{-801, 1, 1};
  ASSERT_EQ(civil_from_days(first), expected);
  for (std::int64_t days = first; days <= last; ++days) {
    const CivilDate date = civil_from_days(days);
    ASSERT_EQ(date, expected) << days;
    ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days) << days;
    expected = next_day(expected);
  }
  EXPECT_EQ(expected, (CivilDate{12002, 1, 1}));
}

}  // namespace
}  // namespace quorvane
