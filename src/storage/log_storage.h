#pragma once
// What the file log needs from the file system. The locking, size check and rotation are one
// portable algorithm over these interfaces; the Windows calls live in log_storage_win.cpp.
// No operation reports a failure beyond what its caller acts on: a lost line is never reported.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace quorvane {

inline constexpr std::string_view LOG_FILE_NAME = "helper.log";
inline constexpr std::string_view PREVIOUS_LOG_FILE_NAME = "helper.log.1";
inline constexpr std::string_view OLDEST_LOG_FILE_NAME = "helper.log.2";

// An open helper.log; every write lands at its end.
class LogFile {
 public:
  virtual ~LogFile() = default;
  // Nothing when the size cannot be queried.
  virtual std::optional<std::uint64_t> size() = 0;
  // Repeats partial writes until every byte is out or a write fails.
  virtual void write_all(std::string_view bytes) = 0;
};

// The data directory as the rotation sees it; names are relative to it. Failures are ignored.
class LogDirectory {
 public:
  virtual ~LogDirectory() = default;
  // True when the file's metadata can be read.
  virtual bool exists(std::string_view name) = 0;
  virtual void remove(std::string_view name) = 0;
  virtual void rename_replacing(std::string_view from, std::string_view to) = 0;
};

class LogStorage {
 public:
  virtual ~LogStorage() = default;
  // helper.log in the data directory, created if missing and kept if present; nullptr when
  // there is no data directory or the file cannot be opened.
  virtual std::unique_ptr<LogFile> open_log_file() = 0;
  // nullptr when the environment names no data directory.
  virtual std::unique_ptr<LogDirectory> data_dir() = 0;
};

}  // namespace quorvane
