/*
 * Opens the user's Internet settings key under HKEY_USERS with set-value access only and writes a
 * four-byte zero DWORD to ProxyEnable. It then sends WinINet the settings-changed and refresh
 * notifications.
 */
#include <windows.h>
#include <wininet.h>

#include "common/utf.h"
#include "watchdog/disable_proxy.h"
#include "watchdog/proxy_check/proxy_settings.h"
#include "watchdog/proxy_check/registry_key_win.h"

namespace quorvane {

Status disable_proxy(const std::string& sid) {
  RegistryKey key;
  const std::wstring subkey = to_wide(internet_settings_subkey(sid));
  LSTATUS status = RegOpenKeyExW(HKEY_USERS, subkey.c_str(), 0, KEY_SET_VALUE, key.out());
  // A SID without a loaded hive fails here, with ERROR_FILE_NOT_FOUND.
  if (status != ERROR_SUCCESS) return OsError{static_cast<std::uint32_t>(status)};
  const BYTE zero[4] = {0, 0, 0, 0};
  status = RegSetValueExW(key.get(), L"ProxyEnable", 0, REG_DWORD, zero, sizeof zero);
  if (status != ERROR_SUCCESS) return OsError{static_cast<std::uint32_t>(status)};
  InternetSetOptionW(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
  InternetSetOptionW(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0);
  return success();
}

}  // namespace quorvane
