#include "storage/file_log.h"

#include <windows.h>

#include "storage/file_log_core.h"
#include "storage/file_log_testing.h"
#include "storage/log_file_slot.h"
#include "storage/log_storage_win.h"
#include "storage/log_timestamp.h"

namespace quorvane {
namespace {

// Created on first use and never destroyed: a detached watchdog task may still log while the
// process exits, and the handle closes with the process.
LogFileSlot& log_file_slot() {
  static LogFileSlot* const slot = new LogFileSlot;
  return *slot;
}

LogStorage& log_storage() {
  static LogStorage* const storage = make_windows_log_storage().release();
  return *storage;
}

// A service has no standard error; a failed echo (say, a closed pipe) is dropped too, since the
// file line does not depend on it.
void echo_to_stderr(std::string_view text) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  write_all(handle, text);
}

}  // namespace

void file_log(std::string_view message) {
  file_log_with({echo_to_stderr, log_timestamp, log_storage(), log_file_slot()}, message);
}

void close_log_file_slot_for_testing() { log_file_slot().close(); }

}  // namespace quorvane
