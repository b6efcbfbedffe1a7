#pragma once
// The file log's whole sequence with its outside world passed in: the echo to standard error,
// the clock, the file system and the slot. file_log wires the process's real ones.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "storage/log_file_slot.h"
#include "storage/log_storage.h"

namespace quorvane {

struct FileLogSinks {
  std::function<void(std::string_view)> echo;
  std::function<std::optional<std::string>()> timestamp;
  LogStorage& storage;
  LogFileSlot& slot;
};

// Echoes "[watchdog] <message>\n", then appends "<timestamp>\t[watchdog] <message>\n" to
// helper.log. Without a timestamp (a clock before 1970) only the echo is made.
void file_log_with(const FileLogSinks& sinks, std::string_view message);

}  // namespace quorvane
