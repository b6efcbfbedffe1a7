/*
 * Reads ProxyEnable, ProxyServer and AutoConfigURL from one open registry key and passes each to
 * the decoders. read_proxy_settings aims this at the SID's Internet Settings key under HKEY_USERS.
 */
#include "watchdog/proxy_check/read_proxy_settings_win.h"

#include "common/utf.h"
#include "watchdog/proxy_check/registry_key_win.h"

namespace quorvane {
namespace {

constexpr DWORD kFirstBufferBytes = 2048;

}  // namespace

std::optional<RegistryValue> read_registry_value(HKEY key, const wchar_t* name) {
  RegistryValue value;
  // On ERROR_MORE_DATA the API writes the needed byte count into size. The loop resizes and asks
  // again, and keeps looping if the value grew in between.
  DWORD size = kFirstBufferBytes;
  for (;;) {
    value.data.resize(size);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, value.data.data(), &size);
    if (status == ERROR_MORE_DATA) continue;  // size now holds what the value needs
    // Types above REG_QWORD are dropped here, so the decoders never see them.
    if (status != ERROR_SUCCESS || type > REG_QWORD) return std::nullopt;
    value.type = type;
    // Shrinks the buffer from its allocated size to the bytes actually returned.
    value.data.resize(size);
    return value;
  }
}

Result<ProxySettings> read_proxy_settings_at(HKEY root, const std::wstring& subkey) {
  // RegistryKey closes the handle on every return path below.
  RegistryKey key;
  const LSTATUS status = RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.out());
  // Only the open can fail; each value read afterwards falls back to off or absent.
  if (status != ERROR_SUCCESS) return OsError{static_cast<std::uint32_t>(status)};
  ProxySettings settings;
  settings.proxy_enable = decode_proxy_enable(read_registry_value(key.get(), L"ProxyEnable"));
  settings.proxy_server = decode_registry_text(read_registry_value(key.get(), L"ProxyServer"));
  settings.auto_config_url = decode_registry_text(read_registry_value(key.get(), L"AutoConfigURL"));
  return settings;
}

Result<ProxySettings> read_proxy_settings(const std::string& sid) {
  return read_proxy_settings_at(HKEY_USERS, to_wide(internet_settings_subkey(sid)));
}

}  // namespace quorvane
