/*
 * Binds each watchdog hook to its Windows implementation, one forwarding override apiece, and adds
 * the owner-marker reads that record_observation needs. A single WindowsEnv, built on the first
 * call to system_env, is returned to every caller for the rest of the process.
 */
#include <windows.h>

#include "service/hub/launcher.h"
#include "storage/file_log.h"
#include "watchdog/disable_proxy.h"
#include "watchdog/marker_file.h"
#include "watchdog/proxy_check/console_user.h"
#include "watchdog/proxy_check/port_probe.h"
#include "watchdog/record_observation.h"
#include "watchdog/system_env.h"

namespace quorvane {
namespace {

constexpr std::uint64_t kFileTimeAt1970 = 116444736000000000;  // 100 ns steps since 1601

class WindowsEnv final : public WatchdogEnv, public MarkerEnv {
 public:
  MonotonicTime monotonic_now() override { return MonotonicClock::now(); }
  // The quorvane:: prefix is required: unqualified, the name would find this member and call
  // itself.
  void file_log(std::string_view message) override { quorvane::file_log(message); }
  boost::asio::awaitable<void> sleep(std::chrono::seconds duration) override {
    return sleep_for(duration);
  }
  std::optional<std::string> console_user_sid() override { return quorvane::console_user_sid(); }
  LockProbe probe_gui_lock(const std::string& sid) override {
    return quorvane::probe_gui_lock(sid);
  }
  void record_observation(const std::string& sid) override {
    // Passing *this as the MarkerEnv makes the marker reading use read_owner_marker and
    // wall_clock_ms below.
    quorvane::record_observation(*this, sid);
  }
  Result<ProxySettings> read_proxy_settings(const std::string& sid) override {
    return quorvane::read_proxy_settings(sid);
  }
  boost::asio::awaitable<bool> port_in_use(std::string host, std::uint16_t port) override {
    return quorvane::port_in_use(std::move(host), port);
  }
  bool core_alive() override { return quorvane::core_alive(); }
  Status disable_proxy(const std::string& sid) override { return quorvane::disable_proxy(sid); }
  void delete_owner_marker() override { quorvane::delete_owner_marker(); }
  std::optional<std::string> read_owner_marker() override { return quorvane::read_owner_marker(); }
  std::int64_t wall_clock_ms() override {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // FILETIME counts 100 ns steps since 1601; earlier than 1970 reads as 0, and dividing the
    // remainder by 10000 gives milliseconds.
    if (ticks < kFileTimeAt1970) return 0;
    return static_cast<std::int64_t>((ticks - kFileTimeAt1970) / 10000);
  }
};

}  // namespace

WatchdogEnv& system_env() {
  static WindowsEnv env;
  return env;
}

}  // namespace quorvane
