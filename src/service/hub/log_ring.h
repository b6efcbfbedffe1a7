#pragma once
// The in-memory log of the hub server and the launcher: the last LOG_RING_CAPACITY entries,
// each the message followed by one line feed. Callable from any thread.

#include <cstddef>
#include <string>
#include <vector>

namespace quorvane {

inline constexpr std::size_t LOG_RING_CAPACITY = 100;

void log_line(std::string message);

// Copies of all entries, oldest first; the ring itself is unchanged.
std::vector<std::string> log_snapshot();

// The body of GET /logs: all entries oldest first, one "\n" between two, built under the lock
// into one string (one consistent snapshot, without a copy of each entry).
std::string log_joined();

}  // namespace quorvane
