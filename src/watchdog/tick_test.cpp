/*
 * Runs watchdog_tick, run_watchdog_loop and run_preshutdown_pass on a ScriptedEnv whose sleeps
 * move its clock at once, and checks the log lines, sleeps, probes and disable calls they cause.
 * Each test starts with kUserA observed 10 s before the clock, the lock free and nothing
 * listening, so an unchanged Periodic pass suspects residue, waits 30 s and confirms. on_sleep
 * changes the world between a pass's two evaluations; on_record stores an Observation as a GUI's
 * fresh marker would.
 */
#include "watchdog/tick.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "watchdog/pending_slot.h"
#include "watchdog/scripted_env.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::claimed_observation;
using testing::kUserA;
using testing::kUserB;
using testing::run_to_end;
using testing::ScriptedEnv;
using testing::store_at;
using testing::WatchdogStateTest;
using Lines = std::vector<std::string>;

const std::string kPendingPeriodic =
    "pending(Periodic): residue suspected, awaiting 30s confirmation";

class Tick : public WatchdogStateTest {
 protected:
  void SetUp() override {
    WatchdogStateTest::SetUp();
    // With observed_at fixed, each cleaned line's age is 10 s plus every second the clock has
    // since moved.
    store_at(kUserA, claimed_observation(), env.clock - 10s);
  }
  void tick(Trigger trigger = Trigger::Periodic) { run_to_end(watchdog_tick(env, trigger)); }

  ScriptedEnv env;
};

TEST_F(Tick, ConfirmsAfterThirtySecondsAndCleans) {
  tick();
  // 40000 ms is the 10 s head start plus the 30 s confirmation sleep.
  EXPECT_EQ(
      env.log,
      (Lines{kPendingPeriodic,
             "cleaned ProxyEnable=0 (after-confirmation): observed alive 40000ms ago pid=4321"}));
  EXPECT_EQ(env.sleeps, std::vector<std::chrono::seconds>{30s});
  EXPECT_EQ(env.disabled, Lines{kUserA});
  EXPECT_EQ(env.markers_deleted, 1);
  EXPECT_FALSE(find_observation(kUserA));
  EXPECT_FALSE(pending_slot().current());
}

TEST_F(Tick, CleansDirectlyWhenTheSuspicionIsAlreadyOldEnough) {
  // A suspicion of the same user and proxy text, already 45 s old, lets the first evaluation clean
  // with no wait; the age is the head start alone.
  pending_slot().confirm_or_suspect(kUserA, "127.0.0.1:7890", env.clock - 45s);
  tick();
  EXPECT_EQ(env.log, Lines{"cleaned ProxyEnable=0 (direct): observed alive 10000ms ago pid=4321"});
  EXPECT_TRUE(env.sleeps.empty());
}

// Whatever the second evaluation finds instead of residue, it says nothing.
TEST_F(Tick, TheSecondEvaluationNeverLogs) {
  const std::pair<const char*, std::function<void(ScriptedEnv&)>> changes[] = {
      {"gui alive again", [](ScriptedEnv& e) { e.lock = LockProbe::Held; }},
      {"registry changed", [](ScriptedEnv& e) { e.settings->proxy_server = "127.0.0.1:1"; }},
      {"lock probe failed", [](ScriptedEnv& e) { e.lock = LockProbe::Failed; }},
      {"someone else listens", [](ScriptedEnv& e) { e.listening = true; }},
      {"console user changed", [](ScriptedEnv& e) { e.sid = kUserB; }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    // Every change starts from fresh state; kUserB also gets an Observation so that switching the
    // console user meets a user with a prior observation.
    reset();
    env = ScriptedEnv{};
    store_at(kUserA, claimed_observation(), env.clock - 10s);
    store_at(kUserB, claimed_observation(), env.clock - 10s);
    env.on_sleep = [this, change] { change(env); };
    tick();
    EXPECT_EQ(env.log, Lines{kPendingPeriodic});
    EXPECT_TRUE(env.disabled.empty());
  }
}

TEST_F(Tick, ASuspicionOutlivesAGuiThatRanAgain) {
  env.on_sleep = [this] { env.lock = LockProbe::Held; };
  // With the lock held at the second evaluation, the pass records kUserA, moving observed_at to
  // the clock after the sleep.
  env.on_record = [this](const std::string& sid) {
    store_at(sid, claimed_observation(), env.clock);
  };
  tick();  // suspected, then the GUI was back: its Observation is refreshed, the suspicion stays
  EXPECT_TRUE(pending_slot().current());

  env.on_sleep = nullptr;
  env.lock = LockProbe::Free;
  env.clock += 30s;
  env.log.clear();
  // The kept suspicion is now 30 s old and confirms at once; 30000 ms is measured from the
  // refresh.
  tick();
  EXPECT_EQ(env.log, Lines{"cleaned ProxyEnable=0 (direct): observed alive 30000ms ago pid=4321"});
}

// The confirming evaluation consumed the suspicion, so the retry confirms afresh.
TEST_F(Tick, AFailedCleanupIsLoggedAndTheNextPassTriesAgain) {
  // A failed disable_proxy keeps the Observation and the marker for the next pass.
  env.disable_result = OsError{5};
  tick();
  EXPECT_EQ(env.log, (Lines{kPendingPeriodic, "cleanup failed (after-confirmation) pid=4321: " +
                                                  describe(OsError{5})}));
  EXPECT_TRUE(find_observation(kUserA));
  EXPECT_EQ(env.markers_deleted, 0);

  env.disable_result = success();
  env.clock += 30s;
  env.log.clear();
  tick();
  // 100000 ms: the 10 s head start, two 30 s confirmation sleeps and the 30 s step between the
  // passes.
  EXPECT_EQ(
      env.log,
      (Lines{kPendingPeriodic,
             "cleaned ProxyEnable=0 (after-confirmation): observed alive 100000ms ago pid=4321"}));
}

TEST_F(Tick, LabelsItsLinesWithTheTrigger) {
  remove_observation(kUserA);
  tick(Trigger::Startup);
  tick(Trigger::Periodic);
  tick(Trigger::Shutdown);
  EXPECT_EQ(env.log, (Lines{"bail(Startup): no-prior-observation-or-stale",
                            "bail(Periodic): no-prior-observation-or-stale",
                            "bail(Shutdown): no-prior-observation"}));

  store_at(kUserA, claimed_observation(), env.clock);
  env.log.clear();
  // Losing the console user during the sleep makes the second evaluation bail on no-console-user,
  // which is never logged.
  env.on_sleep = [this] { env.sid.reset(); };
  tick(Trigger::Startup);
  EXPECT_EQ(env.log, Lines{"pending(Startup): residue suspected, awaiting 30s confirmation"});
}

TEST_F(Tick, ShutdownCleansAtOnceWithoutProbingOrWaiting) {
  // A held lock and a listener stop a Periodic pass from cleaning; Shutdown cleans anyway, from an
  // hour-old Observation.
  store_at(kUserA, claimed_observation(), env.clock - 1h);
  env.lock = LockProbe::Held;
  env.listening = true;
  tick(Trigger::Shutdown);
  EXPECT_EQ(env.log,
            Lines{"cleaned ProxyEnable=0 (direct): observed alive 3600000ms ago pid=4321"});
  EXPECT_TRUE(env.probes.empty());
  EXPECT_TRUE(env.sleeps.empty());
}

TEST_F(Tick, PreshutdownPassRefreshesARunningGuiThenCleansDirectly) {
  remove_observation(kUserA);
  env.lock = LockProbe::Held;
  // The held lock makes the pass call record_observation before the Shutdown pass, which then
  // cleans at an age of 0 ms.
  env.on_record = [this](const std::string& sid) {
    store_at(sid, claimed_observation(99), env.clock);
  };
  run_preshutdown_pass(env, PRESHUTDOWN_BUDGET_SECS);
  EXPECT_EQ(env.recorded, Lines{kUserA});
  EXPECT_EQ(env.log, Lines{"cleaned ProxyEnable=0 (direct): observed alive 0ms ago pid=99"});
  EXPECT_EQ(env.disabled, Lines{kUserA});
}

TEST_F(Tick, PreshutdownPassWithoutObservationOrUser) {
  remove_observation(kUserA);
  run_preshutdown_pass(env, PRESHUTDOWN_BUDGET_SECS);
  EXPECT_TRUE(env.recorded.empty());  // the lock is free: nothing to refresh
  EXPECT_EQ(env.log, Lines{"bail(Shutdown): no-prior-observation"});

  env.log.clear();
  env.sid.reset();
  run_preshutdown_pass(env, PRESHUTDOWN_BUDGET_SECS);
  EXPECT_TRUE(env.log.empty());
}

// Sleeps are logged as events; the third pause ends the loop as a shutdown of its run time would.
class LoopEnv : public ScriptedEnv {
 public:
  boost::asio::awaitable<void> sleep(std::chrono::seconds duration) override {
    log.push_back("sleep " + std::to_string(duration.count()));
    // The line is logged before the count is checked, so the throwing call still appears as the
    // last "sleep 30"; it throws outside guarded_tick and so ends the loop.
    if (++pauses == 4) throw std::runtime_error("run time shut down");
    co_await ScriptedEnv::sleep(duration);
  }
  int pauses = 0;
};

TEST_F(Tick, LoopWaits60SecondsThenPassesWith30SecondPausesAfterEachPass) {
  LoopEnv loop;
  store_at(kUserA, claimed_observation(), loop.clock);
  // 90000 ms is the 60 s delay plus the Startup pass's confirmation; the next Periodic pass finds
  // no Observation left.
  EXPECT_THROW(run_to_end(run_watchdog_loop(loop)), std::runtime_error);
  EXPECT_EQ(
      loop.log,
      (Lines{"sleep 60", "pending(Startup): residue suspected, awaiting 30s confirmation",
             "sleep 30",
             "cleaned ProxyEnable=0 (after-confirmation): observed alive 90000ms ago pid=4321",
             "sleep 30", "bail(Periodic): no-prior-observation-or-stale", "sleep 30"}));
}

TEST_F(Tick, LoopGoesOnAfterAPassThatThrew) {
  LoopEnv loop;
  loop.lock = LockProbe::Held;
  loop.on_record = [&loop](const std::string&) {
    // Throwing on the first record, inside the Startup pass, leaves that pass with no log line
    // while the schedule goes on.
    if (loop.recorded.size() == 1) throw std::bad_alloc();
  };
  EXPECT_THROW(run_to_end(run_watchdog_loop(loop)), std::runtime_error);
  EXPECT_EQ(loop.log, (Lines{"sleep 60", "sleep 30", "bail(Periodic): gui-alive", "sleep 30",
                             "bail(Periodic): gui-alive", "sleep 30"}));
}

}  // namespace
}  // namespace quorvane
