#pragma once
// Proleptic Gregorian calendar arithmetic on day counts since 1970-01-01 (negative before it).
// Exact for every year whose magnitude is below 10^12.

#include <cstdint>

namespace quorvane {

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

CivilDate civil_from_days(std::int64_t days);

// Days since 1970-01-01 of a date. The month and day are used as given: callers that parse
// them from text check their ranges first.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

}  // namespace quorvane
