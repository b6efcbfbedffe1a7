/*
 * Implements LogStorage on Windows. WindowsLogStorage looks up the data directory again on every
 * call and returns either a HandleLogFile around the append-only handle from open_log_file or a
 * WindowsLogDirectory. That directory joins its path with UTF-8 names widened by to_wide. Sizes
 * come from GetFileSizeEx and writes go through write_all in chunks. Directory operations ignore
 * their Windows results, as LogDirectory allows.
 */
#include "storage/log_storage_win.h"

#include <algorithm>
#include <string>

#include "common/utf.h"
#include "storage/data_dir.h"

namespace quorvane {
namespace {

// WriteFile takes a 32-bit count; larger lines go out in pieces.
constexpr std::size_t kMaxWriteChunk = 1u << 30;

std::wstring path_in(const std::wstring& dir, std::string_view name) {
  // Names arrive as UTF-8 views such as "helper.log.1" and are widened before being joined with a
  // backslash.
  return dir + L'\\' + to_wide(name);
}

class HandleLogFile final : public LogFile {
 public:
  explicit HandleLogFile(UniqueHandle handle) : handle_(std::move(handle)) {}

  std::optional<std::uint64_t> size() override {
    LARGE_INTEGER size{};
    // A failed query gives nullopt, which LogFileSlot treats as no rotation check for that line.
    if (!GetFileSizeEx(handle_.get(), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void write_all(std::string_view bytes) override { quorvane::write_all(handle_.get(), bytes); }

 private:
  UniqueHandle handle_;
};

class WindowsLogDirectory final : public LogDirectory {
 public:
  explicit WindowsLogDirectory(std::wstring dir) : dir_(std::move(dir)) {}

  bool exists(std::string_view name) override {
    // Any readable attributes count, so a folder with that name also counts as present.
    return GetFileAttributesW(path_in(dir_, name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  void remove(std::string_view name) override { DeleteFileW(path_in(dir_, name).c_str()); }

  void rename_replacing(std::string_view from, std::string_view to) override {
    // MOVEFILE_REPLACE_EXISTING lets helper.log.1 overwrite an existing helper.log.2.
    MoveFileExW(path_in(dir_, from).c_str(), path_in(dir_, to).c_str(), MOVEFILE_REPLACE_EXISTING);
  }

 private:
  std::wstring dir_;
};

class WindowsLogStorage final : public LogStorage {
 public:
  std::unique_ptr<LogFile> open_log_file() override {
    std::optional<UniqueHandle> handle = quorvane::open_log_file();
    if (!handle) return nullptr;
    return std::make_unique<HandleLogFile>(std::move(*handle));
  }

  std::unique_ptr<LogDirectory> data_dir() override {
    std::optional<std::wstring> dir = quorvane::data_dir();
    // Without a data directory, rotation skips the shift and only tries the reopen.
    if (!dir) return nullptr;
    return std::make_unique<WindowsLogDirectory>(std::move(*dir));
  }
};

}  // namespace

std::optional<UniqueHandle> open_log_file() {
  const std::optional<std::wstring> dir = data_dir();
  if (!dir) return std::nullopt;
  // FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the current end of the file,
  // also when another process has appended meanwhile.
  UniqueHandle handle(CreateFileW(path_in(*dir, LOG_FILE_NAME).c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  // An invalid handle is not returned; the caller gets an empty optional instead.
  if (!handle) return std::nullopt;
  return handle;
}

void write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    // min keeps the count at or below 2^30, so the cast to DWORD cannot truncate; a 1.5 GiB line
    // goes out as 1 GiB and then 0.5 GiB.
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxWriteChunk));
    DWORD written = 0;
    // A write that reports success without progress would otherwise spin forever.
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    // A partial write moves the view forward by what was written, and the loop sends the rest.
    bytes.remove_prefix(written);
  }
}

std::unique_ptr<LogStorage> make_windows_log_storage() {
  return std::make_unique<WindowsLogStorage>();
}

}  // namespace quorvane
