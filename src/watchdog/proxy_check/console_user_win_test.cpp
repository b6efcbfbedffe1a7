#include "watchdog/proxy_check/console_user.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "common/utf.h"

namespace quorvane {
namespace {

// The SID of this process's own user, the reference the console user is compared with.
std::string own_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<std::uint64_t> buffer(256);
  DWORD length = 0;
  const bool ok = GetTokenInformation(token, TokenUser, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * 8), &length);
  CloseHandle(token);
  if (!ok) return {};
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  std::string result = utf16_to_utf8(std::wstring_view(text));
  LocalFree(text);
  return result;
}

// Under Wine the console user is the one user of the prefix, the user these tests run as:
// S-1-5-21-0-0-0-1000.
TEST(ConsoleUserSid, IsTheUserLoggedOnAtTheConsole) {
  const std::optional<std::string> sid = console_user_sid();
  ASSERT_TRUE(sid.has_value());
  EXPECT_TRUE(sid->starts_with("S-1-5-21-")) << *sid;
  EXPECT_EQ(*sid, own_sid());
}

}  // namespace
}  // namespace quorvane
