/*
 * Locates, reads and deletes the machine-wide owner marker on Windows. marker_path appends
 * proxy_owner.json to the data directory path. read_owner_marker and delete_owner_marker each work
 * the path out again on every call, and both give up quietly when there is no data directory.
 */
#include <windows.h>

#include "common/unique_handle_win.h"
#include "storage/data_dir.h"
#include "watchdog/marker_file.h"

namespace quorvane {

std::optional<std::filesystem::path> marker_path() {
  const std::optional<std::wstring> data_dir = data_dir_path();
  if (!data_dir) return std::nullopt;
  return std::filesystem::path(*data_dir + L"\\proxy_owner.json");
}

std::optional<std::string> read_owner_marker() {
  const std::optional<std::filesystem::path> path = marker_path();
  if (!path) return std::nullopt;
  // Full sharing: the GUI may rewrite or delete its marker while we read.
  const UniqueHandle file(CreateFileW(path->c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  // Reads 4096-byte chunks until ReadFile reports zero bytes, which is end of file. An existing
  // empty file therefore gives an empty string, not nothing.
  for (;;) {
    DWORD read = 0;
    // A failed read part way through discards whatever was already gathered.
    if (!ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr)) return std::nullopt;
    if (read == 0) return bytes;
    bytes.append(chunk, read);
  }
}

void delete_owner_marker() {
  // The result of DeleteFileW is dropped, so a missing file or a denied delete looks the same as
  // success.
  if (const std::optional<std::filesystem::path> path = marker_path()) DeleteFileW(path->c_str());
}

}  // namespace quorvane
