#include <windows.h>

#include "storage/data_dir.h"

namespace quorvane {
namespace {

std::u16string_view as_utf16(std::wstring_view text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

std::wstring as_wide(std::u16string_view text) {
  return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// An unset variable reads as the empty text: data_dir_for refuses both alike.
std::wstring read_program_data() {
  std::wstring value;
  DWORD capacity = 0;
  for (;;) {
    value.resize(capacity);
    const DWORD length = GetEnvironmentVariableW(L"ProgramData", value.data(), capacity);
    if (length < capacity || length == 0) {
      value.resize(length);
      return value;
    }
    capacity = length;  // too small: the length asked for includes the terminator
  }
}

bool create_directory(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Ancestors that exist, or cannot be created (a drive, a share), fail harmlessly. The outcome
// is not reported: opening a file inside tells the caller soon enough.
void create_directory_with_parents(const std::wstring& path) {
  if (create_directory(path)) return;
  for (std::size_t length : ancestor_lengths(as_utf16(path)))
    create_directory(path.substr(0, length));
  create_directory(path);
}

}  // namespace

std::optional<std::wstring> data_dir_path() {
  const std::optional<std::u16string> path = data_dir_for(as_utf16(read_program_data()));
  if (!path) return std::nullopt;
  return as_wide(*path);
}

std::optional<std::wstring> data_dir() {
  std::optional<std::wstring> path = data_dir_path();
  if (path) create_directory_with_parents(*path);
  return path;
}

}  // namespace quorvane
