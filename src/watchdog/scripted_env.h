#pragma once
// A watchdog environment for tests: every answer is a field the test sets, every effect is
// recorded, and time moves only when the test or a sleep moves it.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <functional>
#include <string>
#include <vector>

#include "watchdog/pending_slot.h"
#include "watchdog/watchdog_env.h"

namespace quorvane::testing {

inline constexpr const char* kUserA = "S-1-5-21-1-2-3-1001";
inline constexpr const char* kUserB = "S-1-5-21-1-2-3-1002";

class ScriptedEnv : public WatchdogEnv, public MarkerEnv {
 public:
  // Far from the clock's epoch, so that tests can go back in time.
  MonotonicTime clock = MonotonicTime{} + std::chrono::hours(24);
  std::optional<std::string> sid = kUserA;
  LockProbe lock = LockProbe::Free;
  Result<ProxySettings> settings = ProxySettings{true, "127.0.0.1:7890", std::nullopt};
  bool listening = false;
  bool core_running = false;
  Status disable_result = success();
  std::optional<std::string> marker_bytes;
  std::int64_t wall_ms = 1'714'566'896'789;  // 2024-05-01T12:34:56.789Z
  // Runs in record_observation (the decision's); by default it does what a GUI's fresh marker
  // would: stores an Observation of the current registry text.
  std::function<void(const std::string&)> on_record;
  // Runs at every sleep, after the clock moved on.
  std::function<void()> on_sleep;

  std::vector<std::string> log;
  std::vector<std::string> recorded;  // users record_observation was called for
  std::vector<std::pair<std::string, std::uint16_t>> probes;
  std::vector<std::chrono::seconds> sleeps;
  std::vector<std::string> disabled;  // users disable_proxy was called for
  int markers_deleted = 0;

  MonotonicTime monotonic_now() override { return clock; }
  void file_log(std::string_view message) override { log.emplace_back(message); }
  boost::asio::awaitable<void> sleep(std::chrono::seconds duration) override {
    sleeps.push_back(duration);
    clock += duration;
    if (on_sleep) on_sleep();
    co_return;
  }
  std::optional<std::string> console_user_sid() override { return sid; }
  LockProbe probe_gui_lock(const std::string&) override { return lock; }
  void record_observation(const std::string& user) override {
    recorded.push_back(user);
    if (on_record) on_record(user);
  }
  Result<ProxySettings> read_proxy_settings(const std::string&) override { return settings; }
  boost::asio::awaitable<bool> port_in_use(std::string host, std::uint16_t port) override {
    probes.emplace_back(std::move(host), port);
    co_return listening;
  }
  bool core_alive() override { return core_running; }
  Status disable_proxy(const std::string& user) override {
    disabled.push_back(user);
    return disable_result;
  }
  void delete_owner_marker() override { ++markers_deleted; }
  std::optional<std::string> read_owner_marker() override { return marker_bytes; }
  std::int64_t wall_clock_ms() override { return wall_ms; }
};

// An Observation of the GUI that claimed "127.0.0.1:7890" with its listener on port 7890.
inline Observation claimed_observation(std::optional<std::int64_t> pid = 4321) {
  Observation observation;
  observation.pid = pid;
  observation.proxy_server = "127.0.0.1:7890";
  observation.host = "127.0.0.1";
  observation.port = 7890;
  return observation;
}

inline void store_at(const std::string& sid, Observation observation, MonotonicTime at) {
  store_observation(sid, std::move(observation), [at] { return at; });
}

// The observations and the pending slot live as long as the process: every test that uses them
// starts and ends with nothing held for either test user, so no test sees another's leftovers.
class WatchdogStateTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    remove_observation(kUserA);
    remove_observation(kUserB);
    pending_slot().clear();
  }
};

// Runs a coroutine to its end on a run time of its own.
template <class T>
T run_to_end(boost::asio::awaitable<T> task) {
  boost::asio::io_context runtime;
  auto result = boost::asio::co_spawn(runtime, std::move(task), boost::asio::use_future);
  runtime.run();
  return result.get();
}

}  // namespace quorvane::testing
