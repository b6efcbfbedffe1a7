#pragma once
// The UTC timestamp at the start of every line of the file log.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// 100-nanosecond intervals from 1601-01-01 (the FILETIME origin) to 1970-01-01T00:00:00Z.
inline constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000;

// "YYYY-MM-DDThh:mm:ss.mmmZ" (the year grows past four digits after 9999) for a wall-clock
// reading in 100 ns intervals since 1601-01-01; milliseconds are truncated. Nothing for a
// reading before 1970.
std::optional<std::string> format_log_timestamp(std::uint64_t filetime);

#ifdef _WIN32
// The wall clock (GetSystemTimePreciseAsFileTime) as one 100 ns count since 1601-01-01.
std::uint64_t filetime_now();

// The current time, formatted as above.
std::optional<std::string> log_timestamp();
#endif

}  // namespace quorvane
