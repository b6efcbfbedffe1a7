/*
 * Checks clean_residue against a scripted environment in which users A and B both have
 * ten-second-old Observations and B's suspicion sits in the pending slot. It covers the success
 * path, the failure path and how pid and age appear in the log line.
 */
#include "watchdog/cleanup.h"

#include <gtest/gtest.h>

#include <limits>

#include "watchdog/pending_slot.h"
#include "watchdog/scripted_env.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::claimed_observation;
using testing::kUserA;
using testing::kUserB;
using testing::ScriptedEnv;
using testing::store_at;
using testing::WatchdogStateTest;
using Lines = std::vector<std::string>;

class Cleanup : public WatchdogStateTest {
 protected:
  void SetUp() override {
    WatchdogStateTest::SetUp();
    store_at(kUserA, claimed_observation(), env.clock - 10s);
    store_at(kUserB, claimed_observation(), env.clock - 10s);
    pending_slot().confirm_or_suspect(kUserB, "127.0.0.1:1", env.clock);
  }
  ScriptedEnv env;
};

TEST_F(Cleanup, SuccessLogsThenDropsMarkerObservationAndAnySuspicion) {
  // The extra 999 microseconds are truncated by the millisecond cast, so the age logs as 12345ms.
  clean_residue(env, kUserA, env.clock - 12345ms - 999us, 4321, LABEL_DIRECT);
  EXPECT_EQ(env.log, Lines{"cleaned ProxyEnable=0 (direct): observed alive 12345ms ago pid=4321"});
  EXPECT_EQ(env.disabled, Lines{kUserA});
  EXPECT_EQ(env.markers_deleted, 1);
  EXPECT_FALSE(find_observation(kUserA));
  EXPECT_TRUE(find_observation(kUserB));
  EXPECT_FALSE(pending_slot().current());  // B's suspicion goes too
}

TEST_F(Cleanup, FailureIsLoggedWithTheSystemErrorAndChangesNothing) {
  // OsError{2} makes the disable fail; the checks below show that the marker, A's Observation and
  // B's suspicion all survive.
  env.disable_result = OsError{2};
  clean_residue(env, kUserA, env.clock - 10s, std::nullopt, LABEL_AFTER_CONFIRMATION);
  EXPECT_EQ(env.log, Lines{"cleanup failed (after-confirmation) pid=?: " + describe(OsError{2})});
  EXPECT_EQ(env.markers_deleted, 0);
  EXPECT_TRUE(find_observation(kUserA));
  EXPECT_TRUE(pending_slot().current());
}

TEST_F(Cleanup, ShowsPidAndAgeAsWritten) {
  // Each case logs exactly one line: a missing pid shows as ?, ages under a millisecond truncate
  // to 0, the lowest int64 prints in full, and an observation in the future clamps to 0.
  const struct {
    std::optional<std::int64_t> pid;
    MonotonicClock::duration age;
    std::string line;
  } cases[] = {
      {std::nullopt, 0s, "cleaned ProxyEnable=0 (direct): observed alive 0ms ago pid=?"},
      {-5, 999us, "cleaned ProxyEnable=0 (direct): observed alive 0ms ago pid=-5"},
      {std::numeric_limits<std::int64_t>::min(), 300s,
       "cleaned ProxyEnable=0 (direct): observed alive 300000ms ago pid=-9223372036854775808"},
      {0, -5s, "cleaned ProxyEnable=0 (direct): observed alive 0ms ago pid=0"},  // clock behind
  };
  for (const auto& c : cases) {
    env.log.clear();
    clean_residue(env, kUserA, env.clock - c.age, c.pid, LABEL_DIRECT);
    EXPECT_EQ(env.log, Lines{c.line});
  }
}

}  // namespace
}  // namespace quorvane
