/*
 * Drives the process-wide pending slot through a table of transitions and checks what the slot
 * holds afterwards, plus the verdict for evaluations. Each row starts from reset state and stores
 * a claimed observation for user A ten seconds before the scripted clock. It then optionally
 * plants a suspicion of a given age and applies one event.
 */
#include "watchdog/pending_slot.h"

#include <gtest/gtest.h>

#include "watchdog/cleanup.h"
#include "watchdog/decision.h"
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

// One clock tick, used to sit just under the 30-second bound.
constexpr MonotonicClock::duration kTick{1};
const std::string kText = "127.0.0.1:7890";

enum class Event { Evaluate, ForgetA, CleanA, FailedCleanA };

struct Held {
  std::string sid;
  std::string proxy_server;
  MonotonicClock::duration age;  // since = now - age
};

struct Transition {
  const char* name;
  std::optional<Held> before;
  Event event;
  std::optional<Held> after;
  // For an Evaluate row the expected Residue is written with a zero observed_at, matching the
  // clearing done before the comparison.
  std::optional<Verdict> verdict;  // for Evaluate only
};

// Rows show that a suspicion of another user, or of other text, is replaced even when it is an
// hour old. A cleanup of user A empties a slot that held user B, while a failed cleanup leaves the
// suspicion untouched.
const Transition kTransitions[] = {
    {"empty, suspected", std::nullopt, Event::Evaluate, Held{kUserA, kText, 0s}, Pending{}},
    {"30 s old, confirmed", Held{kUserA, kText, 30s}, Event::Evaluate, std::nullopt,
     Residue{kUserA, 4321, {}}},
    {"just under 30 s, renewed", Held{kUserA, kText, 30s - kTick}, Event::Evaluate,
     Held{kUserA, kText, 0s}, Pending{}},
    {"other user, replaced", Held{kUserB, kText, 1h}, Event::Evaluate, Held{kUserA, kText, 0s},
     Pending{}},
    {"other text, replaced", Held{kUserA, "127.0.0.1:7891", 1h}, Event::Evaluate,
     Held{kUserA, kText, 0s}, Pending{}},
    {"forget its user", Held{kUserA, kText, 5s}, Event::ForgetA, std::nullopt, std::nullopt},
    {"forget another user", Held{kUserB, kText, 5s}, Event::ForgetA, Held{kUserB, kText, 5s},
     std::nullopt},
    {"cleanup of another user", Held{kUserB, kText, 5s}, Event::CleanA, std::nullopt, std::nullopt},
    {"failed cleanup", Held{kUserA, kText, 5s}, Event::FailedCleanA, Held{kUserA, kText, 5s},
     std::nullopt},
};

using PendingSlotTransitions = WatchdogStateTest;

TEST_F(PendingSlotTransitions, FollowTheTable) {
  for (const Transition& t : kTransitions) {
    SCOPED_TRACE(t.name);
    reset();
    ScriptedEnv env;
    const MonotonicTime observed_at = env.clock - 10s;
    store_at(kUserA, claimed_observation(), observed_at);
    if (t.before) {
      // On the freshly reset slot this call always stores the suspicion, with since set to the
      // scripted clock minus the row's age.
      pending_slot().confirm_or_suspect(t.before->sid, t.before->proxy_server,
                                        env.clock - t.before->age);
    }
    switch (t.event) {
      case Event::Evaluate: {
        Verdict verdict = run_to_end(evaluate_residue(env, Trigger::Periodic));
        // Zeroes observed_at so the comparison does not depend on when the observation was stored.
        if (auto* residue = std::get_if<Residue>(&verdict)) residue->observed_at = {};
        EXPECT_EQ(verdict, *t.verdict);
        break;
      }
      case Event::ForgetA:
        forget_observation(kUserA);
        break;
      case Event::FailedCleanA:
        // The scripted disable step fails, and the row expects the slot to keep its suspicion.
        env.disable_result = OsError{5};
        [[fallthrough]];
      case Event::CleanA:
        clean_residue(env, kUserA, observed_at, 4321, LABEL_DIRECT);
        break;
    }
    std::optional<PendingResidue> expected;
    if (t.after)
      expected = PendingResidue{t.after->sid, t.after->proxy_server, env.clock - t.after->age};
    EXPECT_EQ(pending_slot().current(), expected);
  }
}

TEST_F(PendingSlotTransitions, ARenewedSuspicionNeedsAFull30SecondsMore) {
  ScriptedEnv env;
  store_at(kUserA, claimed_observation(), env.clock);
  const auto evaluate_at = [&](MonotonicClock::duration offset) {
    // Each evaluation gets a copy of the environment with its own clock, while the slot persists
    // between the calls.
    ScriptedEnv at = env;
    at.clock = env.clock + offset;
    return run_to_end(evaluate_residue(at, Trigger::Periodic));
  };
  // Trace: suspicion at 0. At 10s it is 10s old, so it is renewed with since=10s. At 40s-tick it
  // is 30s-tick old and is renewed again. At 40s-tick+30s it is exactly 30s old and is confirmed.
  EXPECT_EQ(evaluate_at(0s), Verdict(Pending{}));
  EXPECT_EQ(evaluate_at(10s), Verdict(Pending{}));
  EXPECT_EQ(evaluate_at(40s - kTick), Verdict(Pending{}));
  EXPECT_EQ(evaluate_at(40s - kTick + 30s), Verdict(Residue{kUserA, 4321, env.clock}));
}

}  // namespace
}  // namespace quorvane
