#include "storage/calendar.h"

// The calendar is counted in 400-year eras that start on 0000-03-01: with the leap day at the
// end of each shifted year, month lengths follow a fixed pattern and no table is needed.
namespace quorvane {
namespace {

constexpr std::int64_t kDaysPerEra = 146097;
constexpr std::int64_t kEpochFromEraStart = 719468;  // 0000-03-01 to 1970-01-01

// Division that rounds toward negative infinity, so dates before year 0 land in the right era.
constexpr std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  return (value >= 0 ? value : value - (divisor - 1)) / divisor;
}

}  // namespace

CivilDate civil_from_days(std::int64_t days) {
  const std::int64_t shifted = days + kEpochFromEraStart;
  const std::int64_t era = floor_div(shifted, kDaysPerEra);
  const auto day_of_era = static_cast<unsigned>(shifted - era * kDaysPerEra);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;  // 0 is March
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
  return {year, month, day};
}

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  const std::int64_t shifted_year = year - (month <= 2);
  const std::int64_t era = floor_div(shifted_year, 400);
  const auto year_of_era = static_cast<unsigned>(shifted_year - era * 400);
  const unsigned shifted_month = month > 2 ? month - 3 : month + 9;
  const unsigned day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + static_cast<std::int64_t>(day_of_era) - kEpochFromEraStart;
}

}  // namespace quorvane
