#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The SID text (S-1-5-21-...) of the user logged on at the physical console; nothing when no
// session is attached to the console, nobody is logged on there, or a token call fails.
std::optional<std::string> console_user_sid();

}  // namespace quorvane
