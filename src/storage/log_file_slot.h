#pragma once
// The open helper.log of the process, shared by every caller of the file log. Its lock covers
// the open, the size check, the rotation and the write, so lines never interleave in the file
// and one threshold crossing rotates once.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "storage/log_storage.h"

namespace quorvane {

// A helper.log of at least this many bytes is rotated before the next line is written.
inline constexpr std::uint64_t LOG_ROTATE_BYTES = 1048576;

class LogFileSlot {
 public:
  // Opens helper.log if no file is held, rotates it when full, then appends `line` whole.
  // When no file can be opened the line is lost; the next call tries again.
  void append(LogStorage& storage, std::string_view line);

  // Closes the held file, if any; the next append opens helper.log again.
  void close();

 private:
  // Leaves the slot holding a fresh helper.log, or empty when the reopen fails.
  void rotate(LogStorage& storage);

  std::mutex mutex_;
  std::unique_ptr<LogFile> file_;
};

}  // namespace quorvane
