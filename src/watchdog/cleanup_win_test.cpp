/*
 * Runs clean_residue and disable_proxy against the real registry of the user running the tests,
 * with a test program-data folder holding an owner marker. Each test starts with ProxyEnable as an
 * enabled REG_SZ value and a loopback ProxyServer. Teardown writes a DWORD 0 back, deletes the
 * marker and drops the user's Observation and any suspicion. One test checks a full success; the
 * other uses a SID with no loaded hive, where the open fails and nothing changes.
 */
#include "watchdog/cleanup.h"

#include <gtest/gtest.h>

#include "watchdog/disable_proxy.h"
#include "watchdog/pending_slot.h"
#include "watchdog/system_env.h"
#include "watchdog/watchdog_test_support_win.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::internet_setting;
using testing::LogTail;
using testing::set_internet_setting;
using testing::utf16z;

const std::string kAbsentUser = "S-1-5-21-1-1-1-424242";  // no hive of that name is loaded

RegistryValue dword_zero() { return RegistryValue{REG_DWORD, {0, 0, 0, 0}}; }

// The prefix user's own Internet settings, as a GUI that died with the proxy on left them.
class CleanupOnTheRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::use_test_program_data();
    marker_ = testing::data_dir() + L"\\proxy_owner.json";
    ASSERT_TRUE(testing::write_whole_file(marker_, "{}"));
    set_internet_setting(L"ProxyEnable", REG_SZ, utf16z(L"1"));  // not even a DWORD
    set_internet_setting(L"ProxyServer", REG_SZ, utf16z(L"127.0.0.1:7890"));
    sid_ = testing::own_sid();
  }
  void TearDown() override {
    set_internet_setting(L"ProxyEnable", REG_DWORD, {0, 0, 0, 0});
    DeleteFileW(marker_.c_str());
    remove_observation(sid_);
    pending_slot().clear();
  }

  std::wstring marker_;
  std::string sid_;
};

TEST_F(CleanupOnTheRegistry, SwitchesOnlyProxyEnableOffAndEndsTheCase) {
  const RegistryValue server_before = *internet_setting(L"ProxyServer");
  store_observation(sid_, Observation{4321, "127.0.0.1:7890", "127.0.0.1", 7890, {}},
                    [] { return MonotonicClock::now(); });
  // The suspicion belongs to another SID, yet a successful cleanup still clears it, because the
  // slot is cleared whoever it holds.
  pending_slot().confirm_or_suspect("S-1-5-21-0-0-0-1001", "127.0.0.1:1", MonotonicClock::now());
  const LogTail log;

  clean_residue(system_env(), sid_, MonotonicClock::now() - 12345ms, 4321, LABEL_DIRECT);

  EXPECT_EQ(internet_setting(L"ProxyEnable"), dword_zero());
  // Only ProxyEnable may change; the server value must stay exactly as it was.
  EXPECT_EQ(internet_setting(L"ProxyServer"), server_before);
  EXPECT_FALSE(testing::read_whole_file(marker_));
  EXPECT_FALSE(find_observation(sid_));
  EXPECT_FALSE(pending_slot().current());
  // "...observed alive 12345ms ago pid=4321", the age at least what was given.
  const std::string text = log.text();
  const std::string head = "\t[watchdog] cleaned ProxyEnable=0 (direct): observed alive ";
  const std::size_t at = text.find(head);
  ASSERT_NE(at, std::string::npos) << text;
  const std::size_t number = at + head.size();
  // The real clock moves on between the call and the log line, so the age is only bounded from
  // below.
  EXPECT_GE(std::stoull(text.substr(number)), 12345u) << text;
  EXPECT_EQ(text.substr(text.find("ms ago", number)), "ms ago pid=4321\n");
}

TEST_F(CleanupOnTheRegistry, AMissingKeyIsLoggedAndChangesNothing) {
  store_observation(kAbsentUser, Observation{}, [] { return MonotonicClock::now(); });
  pending_slot().confirm_or_suspect(kAbsentUser, "127.0.0.1:7890", MonotonicClock::now());
  const LogTail log;

  clean_residue(system_env(), kAbsentUser, MonotonicClock::now(), std::nullopt, LABEL_DIRECT);

  const std::string line = "cleanup failed (direct) pid=?: " + describe(OsError{2});
  EXPECT_NE(log.text().find("\t[watchdog] " + line + "\n"), std::string::npos) << log.text();
  EXPECT_TRUE(line.ends_with(" (os error 2)"));
  EXPECT_TRUE(testing::read_whole_file(marker_));
  EXPECT_TRUE(find_observation(kAbsentUser));
  EXPECT_TRUE(pending_slot().current());
  // The REG_SZ value written in SetUp is untouched, so the failed call wrote nothing to this
  // user's key.
  EXPECT_EQ(internet_setting(L"ProxyEnable")->type, static_cast<DWORD>(REG_SZ));
  // Removed here because TearDown only drops the test user's own Observation.
  remove_observation(kAbsentUser);
}

TEST(DisableProxy, GivesTheOpenErrorForAUserWithoutHive) {
  const Status status = disable_proxy(kAbsentUser);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), OsError{ERROR_FILE_NOT_FOUND});
}

}  // namespace
}  // namespace quorvane
