/*
 * Windows test plumbing. ScratchProgramData points ProgramData at a fresh temp folder, removes
 * standard error and closes the log slot in SetUp, then reverses all of it and deletes the folder
 * in TearDown. The file helpers write, check and list files without going through the code under
 * test. run_share_probe starts log_share_probe.exe from the test program's folder and returns its
 * exit code. utc_now_text formats the clock through FileTimeToSystemTime as an independent
 * reference.
 */
#include "storage/test_support_win.h"

#include <algorithm>
#include <cstdio>

#include "common/unique_handle_win.h"
#include "storage/file_log_testing.h"

namespace quorvane::testing {
namespace {

std::optional<std::wstring> read_program_data() {
  wchar_t buffer[32768];
  // A length of 0 with ERROR_ENVVAR_NOT_FOUND means unset; any other 0 is kept as an empty value,
  // so TearDown restores it exactly.
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", buffer, 32768);
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::wstring(buffer, length);
}

std::wstring make_scratch_folder() {
  static int counter = 0;
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring path = std::wstring(temp) + L"quorvane-storage-" +
                            std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++counter);
  EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr)) << GetLastError();
  return path;
}

void remove_tree(const std::wstring& path) {
  // Depth-first, because RemoveDirectoryW removes only an empty folder.
  for (const std::wstring& name : list_dir(path)) {
    const std::wstring child = path + L"\\" + name;
    if (GetFileAttributesW(child.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      remove_tree(child);
    } else {
      DeleteFileW(child.c_str());
    }
  }
  RemoveDirectoryW(path.c_str());
}

std::wstring own_folder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  std::wstring self(path, length);
  // Cuts at the last separator, leaving the folder of the running executable.
  return self.substr(0, self.find_last_of(L"\\/"));
}

}  // namespace

void write_file(const std::wstring& path, std::string_view contents) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file.valid()) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()), &written,
                        nullptr));
  // A short write fails the test.
  ASSERT_EQ(written, contents.size());
}

bool file_exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::wstring> list_dir(const std::wstring& dir) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  // The \* pattern lists every entry; a missing folder gives an empty list.
  const HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

DWORD run_share_probe(const std::wstring& arguments) {
  const std::wstring program = own_folder() + L"\\log_share_probe.exe";
  // The quotes keep a program path with spaces as one argument; command_line is a mutable buffer
  // because CreateProcessW may modify it.
  std::wstring command_line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start the share probe: " << GetLastError();
    // All ones, which never equals the 0 that callers expect on success.
    return ~DWORD{0};
  }
  UniqueHandle process_handle(process.hProcess);
  UniqueHandle thread_handle(process.hThread);
  WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD exit_code = ~DWORD{0};
  GetExitCodeProcess(process_handle.get(), &exit_code);
  return exit_code;
}

std::string utc_now_text() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  SYSTEMTIME utc{};
  FileTimeToSystemTime(&now, &utc);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", utc.wYear, utc.wMonth,
                utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds);
  return text;
}

void ScratchProgramData::SetUp() {
  saved_program_data_ = read_program_data();
  saved_stderr_ = GetStdHandle(STD_ERROR_HANDLE);
  // A null standard error, as in a service, makes echo_to_stderr drop its echoes unless a test
  // installs a pipe.
  SetStdHandle(STD_ERROR_HANDLE, nullptr);
  root_ = make_scratch_folder();
  data_dir_ = root_ + L"\\Quorvane";
  set_program_data(root_);
  // The process-wide slot may still hold an earlier test's helper.log.
  close_log_file_slot_for_testing();
}

void ScratchProgramData::TearDown() {
  // Closed before remove_tree so the slot holds no handle on the log while the folder is deleted.
  close_log_file_slot_for_testing();
  set_program_data(saved_program_data_);
  SetStdHandle(STD_ERROR_HANDLE, saved_stderr_);
  remove_tree(root_);
}

void ScratchProgramData::set_program_data(const std::optional<std::wstring>& path) {
  // A null value removes the variable altogether.
  SetEnvironmentVariableW(L"ProgramData", path ? path->c_str() : nullptr);
}

}  // namespace quorvane::testing
