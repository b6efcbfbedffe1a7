#pragma once
// The watchdog's log: each message is echoed to standard error, when the process has one, and
// appended with a UTC timestamp to helper.log in the data directory, which is rotated into
// helper.log.1 and helper.log.2 at 1 MiB. Callable from any thread; a line that cannot be
// written is lost without a word, and nothing here ever stops the caller.

#include <string_view>

namespace quorvane {

// `message` without prefix: "[watchdog] " is added here.
void file_log(std::string_view message);

}  // namespace quorvane
