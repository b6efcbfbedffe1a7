#include <cstdio>
#include <string>

#include "watchdog/system_env.h"

namespace quorvane {
namespace {

// A Linux host has no Windows console user: every pass ends at "no-console-user", silently.
// Nothing below it is ever asked; the answers are the harmless ones.
class NoConsoleEnv final : public WatchdogEnv {
 public:
  MonotonicTime monotonic_now() override { return MonotonicClock::now(); }
  void file_log(std::string_view message) override {
    const std::string line = "[watchdog] " + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  boost::asio::awaitable<void> sleep(std::chrono::seconds duration) override {
    return sleep_for(duration);
  }
  std::optional<std::string> console_user_sid() override { return std::nullopt; }
  LockProbe probe_gui_lock(const std::string&) override { return LockProbe::Failed; }
  void record_observation(const std::string&) override {}
  Result<ProxySettings> read_proxy_settings(const std::string&) override {
    return OsError{2};  // ERROR_FILE_NOT_FOUND: no user hive here
  }
  boost::asio::awaitable<bool> port_in_use(std::string, std::uint16_t) override { co_return false; }
  bool core_alive() override { return false; }
  Status disable_proxy(const std::string&) override { return OsError{2}; }
  void delete_owner_marker() override {}
};

}  // namespace

WatchdogEnv& system_env() {
  static NoConsoleEnv env;
  return env;
}

}  // namespace quorvane
