/*
 * Finds the SID text of the user at the physical console. It takes the active console session id,
 * gets that session's user token through WTSQueryUserToken, reads the token's TokenUser SID, and
 * converts it to string form and then to UTF-8. Every failing step returns nothing.
 */
#include <windows.h>

#include <sddl.h>
#include <wtsapi32.h>

#include <memory>
#include <vector>

#include "common/unique_handle_win.h"
#include "common/utf.h"
#include "watchdog/proxy_check/console_user.h"

namespace quorvane {
namespace {

// The value WTSGetActiveConsoleSessionId returns when no session is attached to the console.
constexpr DWORD kNoConsoleSession = 0xFFFFFFFF;

// ConvertSidToStringSidW allocates its output with LocalAlloc, so the text must be released with
// LocalFree.
struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* raw = nullptr;
  if (!ConvertSidToStringSidW(sid, &raw) || raw == nullptr) return std::nullopt;
  const std::unique_ptr<wchar_t, LocalFreer> text(raw);
  return utf16_to_utf8(std::wstring_view(text.get()));
}

std::optional<std::string> token_user_sid(HANDLE token) {
  DWORD required = 0;
  // This first call is expected to fail. Only the size it writes into required is used.
  GetTokenInformation(token, TokenUser, nullptr, 0, &required);  // fails: asks for the size
  if (required == 0) return std::nullopt;
  // TOKEN_USER points into its own buffer; keep the buffer aligned for it.
  std::vector<std::uint64_t> buffer((required + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  DWORD returned = 0;
  if (!GetTokenInformation(token, TokenUser, buffer.data(), required, &returned)) {
    return std::nullopt;
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  if (user->User.Sid == nullptr) return std::nullopt;
  return sid_text(user->User.Sid);
}

}  // namespace

std::optional<std::string> console_user_sid() {
  const DWORD session = WTSGetActiveConsoleSessionId();
  if (session == kNoConsoleSession) return std::nullopt;
  HANDLE raw_token = nullptr;
  if (!WTSQueryUserToken(session, &raw_token)) return std::nullopt;
  // Owning the token closes it on every return path below.
  const UniqueHandle token(raw_token);
  if (!token) return std::nullopt;
  return token_user_sid(token.get());
}

}  // namespace quorvane
