#pragma once
// Everything a watchdog pass touches outside its own tables, behind one interface: the service
// uses the system's, the tests a scripted one.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "watchdog/lock_probe.h"
#include "watchdog/observation.h"
#include "watchdog/proxy_check/proxy_settings.h"

namespace quorvane {

// What record_observation needs: the marker's bytes, the two clocks and the log.
class MarkerEnv {
 public:
  virtual ~MarkerEnv() = default;
  // The bytes of proxy_owner.json; nothing without a data directory or when it cannot be read.
  virtual std::optional<std::string> read_owner_marker() = 0;
  // Milliseconds since 1970-01-01T00:00:00Z; 0 when the clock reads earlier.
  virtual std::int64_t wall_clock_ms() = 0;
  virtual MonotonicTime monotonic_now() = 0;
  virtual void file_log(std::string_view message) = 0;
};

class WatchdogEnv {
 public:
  virtual ~WatchdogEnv() = default;
  virtual MonotonicTime monotonic_now() = 0;
  virtual void file_log(std::string_view message) = 0;
  virtual boost::asio::awaitable<void> sleep(std::chrono::seconds duration) = 0;

  virtual std::optional<std::string> console_user_sid() = 0;
  virtual LockProbe probe_gui_lock(const std::string& sid) = 0;
  virtual void record_observation(const std::string& sid) = 0;
  virtual Result<ProxySettings> read_proxy_settings(const std::string& sid) = 0;
  virtual boost::asio::awaitable<bool> port_in_use(std::string host, std::uint16_t port) = 0;
  virtual bool core_alive() = 0;

  // ProxyEnable = REG_DWORD 0 in the user's Internet settings, then the WinINet notifications;
  // the error of the open or of the write.
  virtual Status disable_proxy(const std::string& sid) = 0;
  // Deletes proxy_owner.json; every failure is ignored.
  virtual void delete_owner_marker() = 0;
};

}  // namespace quorvane
