/*
 * Reads the precise system clock as a single 64-bit FILETIME count and formats it for log lines.
 */
#include <windows.h>

#include "storage/log_timestamp.h"

namespace quorvane {

std::uint64_t filetime_now() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  // The high 32-bit word is shifted up and joined with the low word.
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::optional<std::string> log_timestamp() { return format_log_timestamp(filetime_now()); }

}  // namespace quorvane
