#include "storage/log_file_slot.h"

namespace quorvane {
namespace {

// Oldest first, so that no rename replaces a file that has not yet moved on. A failed rename of
// helper.log leaves it in place: the reopen then appends to the full file and the next line
// tries again.
void shift_log_files(LogDirectory& dir) {
  dir.remove(OLDEST_LOG_FILE_NAME);
  if (dir.exists(PREVIOUS_LOG_FILE_NAME)) {
    dir.rename_replacing(PREVIOUS_LOG_FILE_NAME, OLDEST_LOG_FILE_NAME);
  }
  if (dir.exists(LOG_FILE_NAME)) dir.rename_replacing(LOG_FILE_NAME, PREVIOUS_LOG_FILE_NAME);
}

}  // namespace

void LogFileSlot::append(LogStorage& storage, std::string_view line) {
  std::lock_guard lock(mutex_);
  if (!file_) {
    file_ = storage.open_log_file();
    if (!file_) return;
  }
  // An unknown size writes the line without a rotation check.
  const std::optional<std::uint64_t> size = file_->size();
  if (size && *size >= LOG_ROTATE_BYTES) {
    rotate(storage);
    if (!file_) return;
  }
  file_->write_all(line);
}

void LogFileSlot::close() {
  std::lock_guard lock(mutex_);
  file_.reset();
}

void LogFileSlot::rotate(LogStorage& storage) {
  // A held handle would follow the file into helper.log.1: let go of it before the renames.
  file_.reset();
  if (std::unique_ptr<LogDirectory> dir = storage.data_dir()) shift_log_files(*dir);
  file_ = storage.open_log_file();
}

}  // namespace quorvane
