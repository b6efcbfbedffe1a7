/*
 * Tests evaluate_residue with a scripted environment. It covers every bail reason, whether each
 * one forgets the user's state and whether a periodic tick logs it, the order of the checks, the
 * exact 300 s age limit, which host and port are probed, and how Shutdown differs.
 * arrange_residue_case stores a ten-second-old Observation for user A, and each test then breaks
 * one thing.
 */
#include "watchdog/decision.h"

#include <gtest/gtest.h>

#include <functional>

#include "watchdog/pending_slot.h"
#include "watchdog/scripted_env.h"
#include "watchdog/tick.h"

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
namespace reason = bail_reason;

constexpr MonotonicClock::duration kTick{1};  // the clock's finest step

class Decision : public WatchdogStateTest {
 protected:
  // A's GUI claimed 127.0.0.1:7890 ten seconds ago and has died; the registry still holds it.
  void arrange_residue_case() {
    // Called again inside loops, so each row starts from fresh shared state and a fresh scripted
    // environment.
    reset();
    env = ScriptedEnv{};
    store_at(kUserA, claimed_observation(), env.clock - 10s);
  }

  Verdict evaluate(Trigger trigger = Trigger::Periodic) {
    return run_to_end(evaluate_residue(env, trigger));
  }

  static bool suspicion_of(const std::string& sid) {
    const auto pending = pending_slot().current();
    return pending && pending->sid == sid;
  }

  ScriptedEnv env;
};

// forgets says whether the bail drops A's Observation and suspicion; logged says whether a
// Periodic tick writes a bail line for it.
struct BailRow {
  std::string_view reason;
  std::function<void(ScriptedEnv&)> arrange;
  bool forgets;
  bool logged;
};

// Six bails keep the user's state: no-console-user, lock-probe-failed, gui-alive,
// registry-read-failed, ProxyServer-unparsable (a server with no port) and orphan-core-alive. Only
// no-console-user and ProxyEnable=0 go unlogged.
const BailRow kBailRows[] = {
    {reason::NO_CONSOLE_USER, [](ScriptedEnv& e) { e.sid.reset(); }, false, false},
    {reason::LOCK_PROBE_FAILED, [](ScriptedEnv& e) { e.lock = LockProbe::Failed; }, false, true},
    {reason::GUI_ALIVE, [](ScriptedEnv& e) { e.lock = LockProbe::Held; }, false, true},
    {reason::NO_PRIOR_OBSERVATION_OR_STALE, [](ScriptedEnv&) { remove_observation(kUserA); }, true,
     true},
    {reason::REGISTRY_READ_FAILED, [](ScriptedEnv& e) { e.settings = OsError{2}; }, false, true},
    {reason::PROXY_ENABLE_OFF, [](ScriptedEnv& e) { e.settings->proxy_enable = false; }, true,
     false},
    {reason::PROXY_SERVER_EMPTY, [](ScriptedEnv& e) { e.settings->proxy_server.reset(); }, true,
     true},
    {reason::AUTO_CONFIG_URL_SET,
     [](ScriptedEnv& e) { e.settings->auto_config_url = "http://127.0.0.1/proxy.pac"; }, true,
     true},
    {reason::PROXY_SERVER_UNPARSABLE,
     [](ScriptedEnv& e) { e.settings->proxy_server = "127.0.0.1"; }, false, true},
    {reason::NON_LOOPBACK_PROXY,
     [](ScriptedEnv& e) { e.settings->proxy_server = "http=127.0.0.1:7890;https=10.1.2.3:7890"; },
     true, true},
    {reason::REGISTRY_CHANGED, [](ScriptedEnv& e) { e.settings->proxy_server = "127.0.0.1:7890 "; },
     true, true},
    {reason::ALIEN_OWNER, [](ScriptedEnv& e) { e.listening = true; }, true, true},
    {reason::ORPHAN_CORE_ALIVE,
     [](ScriptedEnv& e) {
       // With the core also alive, the listener counts as the orphaned core, so nothing is
       // forgotten.
       e.listening = true;
       e.core_running = true;
     },
     false, true},
};

// Each row starts from a residue case whose suspicion (A's, 5 s old) is already remembered.
TEST_F(Decision, EachBailForgetsAndIsLoggedAsItsRowSays) {
  for (const BailRow& row : kBailRows) {
    SCOPED_TRACE(row.reason);
    arrange_residue_case();
    // A suspicion five seconds old, stored so each row can check whether its bail also drops it.
    pending_slot().confirm_or_suspect(kUserA, "127.0.0.1:7890", env.clock - 5s);
    row.arrange(env);
    EXPECT_EQ(evaluate(), Verdict(Bail{row.reason}));
    EXPECT_EQ(find_observation(kUserA).has_value(), !row.forgets);
    EXPECT_EQ(suspicion_of(kUserA), !row.forgets);
    EXPECT_TRUE(env.log.empty());  // the evaluation itself never logs

    // A second, fresh run goes through watchdog_tick, with no suspicion stored, to see which bails
    // it logs.
    arrange_residue_case();
    row.arrange(env);
    run_to_end(watchdog_tick(env, Trigger::Periodic));
    const std::vector<std::string> expected_log = {"bail(Periodic): " + std::string(row.reason)};
    EXPECT_EQ(env.log, row.logged ? expected_log : std::vector<std::string>{});
  }
}

// Everything is wrong at first; mending one thing at a time walks the reasons in their order.
TEST_F(Decision, TestsTheConditionsInTheirOrder) {
  env.sid.reset();
  env.lock = LockProbe::Failed;
  env.settings = OsError{2};
  env.listening = true;
  env.core_running = true;
  // ProxyEnable off, no server and an auto-config URL, so these three bails fire in turn as each
  // field is mended.
  ProxySettings settings{false, std::nullopt, "http://127.0.0.1/proxy.pac"};
  // "localhost:x" has no numeric port and is unparsable. "localhost:7891" is loopback but differs
  // from the Observation's string. The orphan-core bail comes before alien-owner only because the
  // core is mended first; both need the listening port, and core_running decides between them.
  const std::pair<std::string_view, std::function<void()>> steps[] = {
      {reason::NO_CONSOLE_USER, [&] { env.sid = kUserA; }},
      {reason::LOCK_PROBE_FAILED, [&] { env.lock = LockProbe::Held; }},
      {reason::GUI_ALIVE, [&] { env.lock = LockProbe::Absent; }},
      {reason::NO_PRIOR_OBSERVATION_OR_STALE, [&] {}},
      {reason::REGISTRY_READ_FAILED, [&] { env.settings = settings; }},
      {reason::PROXY_ENABLE_OFF, [&] { env.settings->proxy_enable = true; }},
      {reason::PROXY_SERVER_EMPTY, [&] { env.settings->proxy_server = "localhost:x"; }},
      {reason::AUTO_CONFIG_URL_SET, [&] { env.settings->auto_config_url.reset(); }},
      {reason::PROXY_SERVER_UNPARSABLE, [&] { env.settings->proxy_server = "192.168.1.2:7891"; }},
      {reason::NON_LOOPBACK_PROXY, [&] { env.settings->proxy_server = "localhost:7891"; }},
      {reason::REGISTRY_CHANGED, [&] { env.settings->proxy_server = "127.0.0.1:7890"; }},
      {reason::ORPHAN_CORE_ALIVE, [&] { env.core_running = false; }},
      {reason::ALIEN_OWNER, [&] { env.listening = false; }},
  };
  for (const auto& [expected, mend] : steps) {
    // Forgetting bails drop the Observation: give every evaluation a young one, except the one
    // that is to find none.
    if (expected == reason::NO_PRIOR_OBSERVATION_OR_STALE) {
      remove_observation(kUserA);
    } else {
      store_at(kUserA, claimed_observation(), env.clock);
    }
    EXPECT_EQ(evaluate(), Verdict(Bail{expected})) << "expected " << expected;
    mend();
  }
  store_at(kUserA, claimed_observation(), env.clock);
  // With everything mended, the first clean pass only stores a suspicion, hence Pending.
  EXPECT_EQ(evaluate(), Verdict(Pending{}));
}

TEST_F(Decision, GuiAliveRefreshesTheObservationFirst) {
  arrange_residue_case();
  env.lock = LockProbe::Held;
  // The hook plays the GUI's fresh record: pid 77 at the current clock, which the checks then find
  // in place of the older Observation.
  env.on_record = [this](const std::string& sid) {
    store_at(sid, claimed_observation(77), env.clock);
  };
  EXPECT_EQ(evaluate(), Verdict(Bail{reason::GUI_ALIVE}));
  EXPECT_EQ(env.recorded, std::vector<std::string>{kUserA});
  EXPECT_EQ(find_observation(kUserA)->pid, 77);
  EXPECT_EQ(find_observation(kUserA)->observed_at, env.clock);
  EXPECT_TRUE(env.probes.empty());
}

TEST_F(Decision, AnObservationOfExactly300SecondsIsStillYoung) {
  arrange_residue_case();
  store_at(kUserA, claimed_observation(), env.clock - 300s);
  EXPECT_EQ(evaluate(), Verdict(Pending{}));

  arrange_residue_case();
  // One clock tick past the limit is enough to make the Observation stale and forgotten.
  store_at(kUserA, claimed_observation(), env.clock - 300s - kTick);
  EXPECT_EQ(evaluate(), Verdict(Bail{reason::NO_PRIOR_OBSERVATION_OR_STALE}));
  EXPECT_FALSE(find_observation(kUserA));
}

TEST_F(Decision, ProbesTheMarkersHostAndPortNotTheRegistrys) {
  arrange_residue_case();
  Observation observation = claimed_observation();
  // The registry and Observation strings match, but the probe must use the Observation's host and
  // port as stored, not an entry parsed from the string.
  observation.proxy_server = "http=localhost:1;https=[::1]:2";
  observation.host = "LocalHost";
  observation.port = 3;
  store_at(kUserA, observation, env.clock);
  env.settings->proxy_server = observation.proxy_server;
  EXPECT_EQ(evaluate(), Verdict(Pending{}));
  using Probe = std::pair<std::string, std::uint16_t>;
  EXPECT_EQ(env.probes, std::vector<Probe>{Probe("LocalHost", 3)});
}

TEST_F(Decision, ShutdownTrustsAnyObservationAndNeitherProbesNorWaits) {
  arrange_residue_case();
  // An hour-old Observation, a held lock and a listening port would each bail a Periodic pass;
  // Shutdown ignores them and returns the stored pid and time.
  store_at(kUserA, claimed_observation(), env.clock - 1h);
  env.lock = LockProbe::Held;
  env.listening = true;
  pending_slot().confirm_or_suspect(kUserB, "127.0.0.1:1", env.clock);
  EXPECT_EQ(evaluate(Trigger::Shutdown), Verdict(Residue{kUserA, 4321, env.clock - 1h}));
  EXPECT_TRUE(env.probes.empty());
  EXPECT_TRUE(env.recorded.empty());
  EXPECT_TRUE(suspicion_of(kUserB));  // the slot is not touched on the way
}

TEST_F(Decision, ShutdownStillRequiresTheObservationAndTheRegistryChecks) {
  arrange_residue_case();
  remove_observation(kUserA);
  pending_slot().confirm_or_suspect(kUserA, "127.0.0.1:7890", env.clock);
  EXPECT_EQ(evaluate(Trigger::Shutdown), Verdict(Bail{reason::NO_PRIOR_OBSERVATION}));
  // Shutdown's missing-Observation bail does not forget, so A's suspicion survives.
  EXPECT_TRUE(suspicion_of(kUserA));

  arrange_residue_case();
  env.settings->proxy_server = "127.0.0.1:7891";
  // The registry checks still apply on Shutdown, and a changed server forgets the Observation.
  EXPECT_EQ(evaluate(Trigger::Shutdown), Verdict(Bail{reason::REGISTRY_CHANGED}));
  EXPECT_FALSE(find_observation(kUserA));
}

TEST_F(Decision, ForgetObservationDropsOnlyThatUsersState) {
  store_at(kUserA, claimed_observation(), env.clock);
  store_at(kUserB, claimed_observation(), env.clock);
  pending_slot().confirm_or_suspect(kUserB, "127.0.0.1:7890", env.clock);
  // Forgetting A leaves B's Observation and suspicion; forgetting B then empties the slot.
  forget_observation(kUserA);
  EXPECT_FALSE(find_observation(kUserA));
  EXPECT_TRUE(find_observation(kUserB));
  EXPECT_TRUE(suspicion_of(kUserB));
  forget_observation(kUserB);
  EXPECT_FALSE(pending_slot().current());
}

}  // namespace
}  // namespace quorvane
