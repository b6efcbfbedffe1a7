#pragma once
// Small Windows helpers for several folders' tests under Wine.

#include <optional>
#include <string>

namespace quorvane::testing {

// The whole file, read while others may still write, rename or delete it (as the file log's
// readers do); nullopt when it cannot be opened.
std::optional<std::string> read_whole_file(const std::wstring& path);

// The SID text of the user these tests run as (under Wine the console user); empty when the
// process token cannot tell.
std::string own_sid();

}  // namespace quorvane::testing
