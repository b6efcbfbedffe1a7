#pragma once
// The console user's proxy settings as the decision reads them, and the rules that turn raw
// registry values into them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace quorvane {

// Below the user's SID key in HKEY_USERS.
inline constexpr std::string_view INTERNET_SETTINGS_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

struct ProxySettings {
  bool proxy_enable = false;
  std::optional<std::string> proxy_server;
  std::optional<std::string> auto_config_url;
  friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// Registry value type numbers (winnt.h), named apart from its REG_* macros.
enum class RegType : std::uint32_t {
  kString = 1,
  kExpandString = 2,
  kBinary = 3,
  kDword = 4,
  kDwordBigEndian = 5,
  kMultiString = 7,
  kQword = 11,
};

// A value as RegQueryValueExW returned it.
struct RegistryValue {
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// "<sid>\Software\...\Internet Settings", the user's key below HKEY_USERS.
std::string internet_settings_subkey(std::string_view sid);

// On only for a non-zero REG_DWORD or REG_DWORD_BIG_ENDIAN of exactly four bytes.
bool decode_proxy_enable(const std::optional<RegistryValue>& value);

// The text of a REG_SZ, REG_EXPAND_SZ (unexpanded) or REG_MULTI_SZ (strings joined by line
// feeds), without trailing NULs; absent for other types and for an empty text.
std::optional<std::string> decode_registry_text(const std::optional<RegistryValue>& value);

// Reads ProxyEnable, ProxyServer and AutoConfigURL of the user's Internet settings. Fails only
// when the key cannot be opened; a missing or unreadable value counts as off or absent.
Result<ProxySettings> read_proxy_settings(const std::string& sid);

}  // namespace quorvane
