#pragma once
// The registry side of read_proxy_settings, open to tests on keys of their own.

#include <windows.h>

#include <optional>
#include <string>

#include "common/result.h"
#include "watchdog/proxy_check/proxy_settings.h"

namespace quorvane {

// The value's type and bytes; nothing when it is missing, unreadable, or of a type above
// REG_QWORD.
std::optional<RegistryValue> read_registry_value(HKEY key, const wchar_t* name);

// read_proxy_settings on any key: fails only when `subkey` of `root` cannot be opened.
Result<ProxySettings> read_proxy_settings_at(HKEY root, const std::wstring& subkey);

}  // namespace quorvane
