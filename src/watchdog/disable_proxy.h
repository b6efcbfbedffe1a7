#pragma once

#include <string>

#include "common/result.h"

namespace quorvane {

// Writes ProxyEnable = REG_DWORD 0 into the user's Internet settings (HKEY_USERS\<sid>\...) and
// nothing else, then tells WinINet that the settings changed. The notifications' results are
// not looked at (Wine answers the refresh with FALSE). The error is the open's or the write's.
Status disable_proxy(const std::string& sid);

}  // namespace quorvane
