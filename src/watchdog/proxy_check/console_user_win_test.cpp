#include "watchdog/proxy_check/console_user.h"

#include <gtest/gtest.h>

#include "common/testing/test_support_win.h"

namespace quorvane {
namespace {

// Under Wine the console user is the one user of the prefix, the user these tests run as:
// S-1-5-21-0-0-0-1000.
TEST(ConsoleUserSid, IsTheUserLoggedOnAtTheConsole) {
  const std::optional<std::string> sid = console_user_sid();
  ASSERT_TRUE(sid.has_value());
  EXPECT_TRUE(sid->starts_with("S-1-5-21-")) << *sid;
  EXPECT_EQ(*sid, testing::own_sid());
}

}  // namespace
}  // namespace quorvane
