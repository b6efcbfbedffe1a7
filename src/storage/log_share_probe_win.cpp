// A second process for the file log's tests: Windows enforces share modes between processes,
// so only another process shows whether the log's open handle lets others at the file.
//
//   log_share_probe read <path>          open for reading beside a writer, read a byte
//   log_share_probe rename <from> <to>   rename without replacing
//   log_share_probe delete <path>
//
// Exits with 0 on success, otherwise with the Windows error code (2 for bad arguments).

#include <windows.h>

#include <string_view>

#include "common/unique_handle_win.h"

namespace {

bool read_one_byte(const wchar_t* path) {
  quorvane::UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char byte = 0;
  DWORD read = 0;
  if (!ReadFile(file.get(), &byte, 1, &read, nullptr)) return false;
  if (read == 1) return true;
  SetLastError(ERROR_HANDLE_EOF);
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return ERROR_INVALID_PARAMETER;
  const std::wstring_view command = argv[1];
  bool ok = false;
  if (command == L"read") {
    ok = read_one_byte(argv[2]);
  } else if (command == L"rename" && argc == 4) {
    ok = MoveFileExW(argv[2], argv[3], 0);
  } else if (command == L"delete") {
    ok = DeleteFileW(argv[2]);
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  return ok ? 0 : static_cast<int>(GetLastError());
}
