/*
 * Drives record_observation through a ScriptedEnv whose marker_bytes is what read_owner_marker
 * returns and whose wall clock reads 2024-05-01T12:34:56.789Z. Each test checks two results: the
 * lines in env.log and what find_observation holds for kUserA. The tests cover the accepted shapes
 * (object and six-element array), the legacy report, the age window and the silent rejections,
 * each of which must leave an Observation already stored unchanged.
 */
#include "watchdog/record_observation.h"

#include <gtest/gtest.h>

#include "watchdog/scripted_env.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::kUserA;
using testing::ScriptedEnv;
using Lines = std::vector<std::string>;

// The scripted wall clock reads 2024-05-01T12:34:56.789Z.
const std::string kValid =
    R"({"schema_version":2,"host":"127.0.0.1","port":7890,"proxy_server":"127.0.0.1:7890",)"
    R"("set_at":"2024-05-01T12:30:00.000Z","pid":4321})";

// Builds kValid's members plus one more after set_at; passing a member already present, such as
// port, gives a marker that holds that key twice.
std::string with(std::string_view member_and_value) {
  return R"({"schema_version":2,"host":"127.0.0.1","port":7890,"proxy_server":"127.0.0.1:7890",)"
         R"("set_at":"2024-05-01T12:30:00.000Z",)" +
         std::string(member_and_value) + "}";
}

// A version-2 marker with set_at replaced.
std::string set_at(std::string_view when) {
  // It carries no pid, so a marker built here that is accepted stores pid as nullopt.
  return R"({"schema_version":2,"host":"127.0.0.1","port":7890,"proxy_server":"127.0.0.1:7890",)"
         R"("set_at":")" +
         std::string(when) + R"("})";
}

class RecordObservation : public ::testing::Test {
 protected:
  // The observation table lives as long as the process, so a kUserA entry left by another test
  // would change every expectation here.
  void SetUp() override { remove_observation(kUserA); }
  void TearDown() override { remove_observation(kUserA); }

  // nullopt stands for no marker file at all.
  void record(std::optional<std::string> marker) {
    env.marker_bytes = std::move(marker);
    record_observation(env, kUserA);
  }

  ScriptedEnv env;
};

TEST_F(RecordObservation, StoresAQualifyingMarkerAndLogsIt) {
  // kValid's set_at is 296789 ms before the wall clock, well inside the 7-day limit.
  record(kValid);
  EXPECT_EQ(env.log,
            Lines{"observed alive: sid=" + std::string(kUserA) + " pid=4321 proxy=127.0.0.1:7890"});
  // observed_at is the monotonic env.clock at the time of recording, not a value read from the
  // marker.
  Observation expected{4321, "127.0.0.1:7890", "127.0.0.1", 7890, env.clock};
  EXPECT_EQ(find_observation(kUserA), expected);
}

TEST_F(RecordObservation, KeepsTheMarkersTextsAsWritten) {
  // LOCALHOST passes and is kept in capitals, an empty proxy_server still counts as present, port
  // 1 passes, unknown members of any shape are skipped, and set_at may lack a fraction.
  record(
      R"({"schema_version":2,"host":"LOCALHOST","port":1,"proxy_server":"","set_at":"2024-05-01T12:30:00Z","extra":[1,{"x":null}]})");
  EXPECT_EQ(env.log, Lines{"observed alive: sid=" + std::string(kUserA) + " pid=? proxy="});
  ASSERT_TRUE(find_observation(kUserA));
  EXPECT_EQ(find_observation(kUserA)->host, "LOCALHOST");
  EXPECT_EQ(find_observation(kUserA)->proxy_server, "");
  EXPECT_EQ(find_observation(kUserA)->pid, std::nullopt);
}

TEST_F(RecordObservation, ReadsTheSixElementArrayLikeTheObject) {
  // The array order is schema, host, port, proxy_server, set_at, pid; a negative pid and port
  // 65535 both pass.
  record(R"([2,"::1",65535,"[::1]:65535","2024-05-01T12:30:00Z",-7])");
  Observation expected{-7, "[::1]:65535", "::1", 65535, env.clock};
  EXPECT_EQ(find_observation(kUserA), expected);
}

TEST_F(RecordObservation, ALegacyMarkerIsOnlyReported) {
  record(R"({"schema_version":1,"host":"127.0.0.1","port":7890})");
  EXPECT_EQ(env.log, Lines{"marker schema v1 (legacy) for user " + std::string(kUserA) +
                           " \u2014 not promoted to observation; awaiting v2 GUI rewrite"});
  EXPECT_FALSE(find_observation(kUserA));
}

TEST_F(RecordObservation, SetAtMayBeUpToSevenDaysOldOrInTheFuture) {
  // The first time is exactly 604800000 ms before the wall clock, the limit itself; the second
  // lies an hour ahead, a negative age that still qualifies.
  for (const char* when :
       {"2024-04-24T12:34:56.789Z", "2024-05-01T13:34:56.789Z", "9999-12-31T23:59:59Z"}) {
    remove_observation(kUserA);
    record(set_at(when));
    EXPECT_TRUE(find_observation(kUserA)) << when;
  }
}

// Every rejection is silent and leaves the Observation already there untouched.
TEST_F(RecordObservation, RejectsUnusableMarkersSilently) {
  const struct {
    const char* name;
    std::optional<std::string> marker;
  } cases[] = {
      {"no marker", std::nullopt},
      {"schema 3",
       R"({"schema_version":3,"host":"127.0.0.1","port":7890,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"schema absent",
       R"({"host":"127.0.0.1","port":7890,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"schema null", R"({"schema_version":null})"},
      {"host missing",
       R"({"schema_version":2,"port":7890,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"private host",
       R"({"schema_version":2,"host":"192.168.1.2","port":7890,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"port missing",
       R"({"schema_version":2,"host":"::1","proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"port 0",
       R"({"schema_version":2,"host":"::1","port":0,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"port 65536",
       R"({"schema_version":2,"host":"::1","port":65536,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"port -1",
       R"({"schema_version":2,"host":"::1","port":-1,"proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"port as text",
       R"({"schema_version":2,"host":"::1","port":"7890","proxy_server":"x","set_at":"2024-05-01T12:30:00Z"})"},
      {"proxy_server missing",
       R"({"schema_version":2,"host":"::1","port":1,"set_at":"2024-05-01T12:30:00Z"})"},
      {"set_at missing", R"({"schema_version":2,"host":"::1","port":1,"proxy_server":"x"})"},
      {"set_at unreadable", set_at("2024-05-01 12:30:00Z")},
      {"set_at a millisecond too old", set_at("2024-04-24T12:34:56.788Z")},
      {"port twice", with(R"("port":7890)")},
      {"array of five", R"([2,"::1",1,"x","2024-05-01T12:30:00Z"])"},
      {"byte-order mark", "\xEF\xBB\xBF" + kValid},
      {"not UTF-8", with("\"pid\":1,\"note\":\"\xFF\"")},
      {"trailing text", kValid + " x"},
      {"empty file", ""},
  };
  // "A millisecond too old" is 604800001 ms, one past the limit; duplicate keys and a five-element
  // array are refused rather than repaired.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.log.clear();
    // The planted Observation has a zero monotonic time, so any write by record_observation would
    // show as a changed observed_at.
    store_observation(kUserA, Observation{1, "old", "localhost", 1, {}},
                      [] { return MonotonicTime{}; });
    record(c.marker);
    EXPECT_TRUE(env.log.empty());
    EXPECT_EQ(find_observation(kUserA), (Observation{1, "old", "localhost", 1, {}}));
  }
}

TEST_F(RecordObservation, ALaterReadReplacesTheEarlierOne) {
  record(kValid);
  // The second read, 30 s later, carries pid 99 and overwrites both pid and observed_at.
  env.clock += 30s;
  record(with(R"("pid":99)"));
  EXPECT_EQ(find_observation(kUserA)->observed_at, env.clock);
  EXPECT_EQ(find_observation(kUserA)->pid, 99);
}

}  // namespace
}  // namespace quorvane
