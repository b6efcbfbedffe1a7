#pragma once
// The probe's fixed times and the message it sends through its pipe.

#include <cstdint>
#include <string_view>

namespace quorvane {

// Time budget of one probe, counted from the start of its worker thread.
inline constexpr std::uint32_t PROBE_BUDGET_MS = 1500;
// How long the echo thread waits for a client, counted from its own start.
inline constexpr std::uint32_t ACCEPT_WINDOW_MS = 1200;
// Sleep between two polls, in the budget wait and in the accept wait.
inline constexpr std::uint32_t POLL_INTERVAL_MS = 50;
// How long a connected pipe may still be read and written once the window that made it useful
// has passed: the echo's stream ends ACCEPT_WINDOW_MS + STREAM_GRACE_MS after the echo thread
// started, the client's waits end PROBE_BUDGET_MS + STREAM_GRACE_MS after the worker started,
// when run_probe has long reported the timeout. A working probe is done in about 100 ms; a
// client that connects and never sends can hold a probe's threads no longer than this.
inline constexpr std::uint32_t STREAM_GRACE_MS = 250;

inline constexpr std::string_view PROBE_PAYLOAD = "KORVEST-PIPE-PROBE-v1";

}  // namespace quorvane
