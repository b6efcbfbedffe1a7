#pragma once
// The file log's files on Windows.

#include <memory>
#include <optional>
#include <string_view>

#include "common/unique_handle_win.h"
#include "storage/log_storage.h"

namespace quorvane {

// helper.log in the data directory (created along with the directory when missing), open for
// appending only and shared for reading, writing and deletion, so that other processes can
// read, rename or delete it meanwhile. Nothing without a data directory or when the open fails.
std::optional<UniqueHandle> open_log_file();

// Writes every byte to `handle`, repeating partial writes; stops at the first failed write.
void write_all(HANDLE handle, std::string_view bytes);

// The process's data directory and its helper.log files, resolved afresh on every call.
std::unique_ptr<LogStorage> make_windows_log_storage();

}  // namespace quorvane
