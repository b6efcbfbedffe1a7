/*
 * Implements the Windows helpers the watchdog tests share. use_test_program_data redirects
 * ProgramData, so it must run before data_dir, LogTail or anything reading helper.log. StandInGui
 * starts the GUI program with a pipe as its standard output and blocks until the first line. The
 * registry helpers work on the current user's Internet settings key, and utf16z builds REG_SZ
 * bytes for them.
 */
#include "watchdog/watchdog_test_support_win.h"

#include "common/utf.h"
#include "watchdog/proxy_check/read_proxy_settings_win.h"
#include "watchdog/proxy_check/registry_key_win.h"

namespace quorvane::testing {
namespace {

const wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// The build passes a Linux path; Wine shows the Linux root as drive Z:.
std::wstring windows_path(std::string_view path) {
  std::wstring wide = to_wide(path);
  // A path like /tmp/x becomes Z:/tmp/x, and the loop then turns it into Z:\tmp\x.
  if (wide.starts_with(L'/')) wide = L"Z:" + wide;
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  return wide;
}

}  // namespace

std::wstring use_test_program_data() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps concurrent test programs apart; an already existing folder is left as it
  // is.
  const std::wstring folder =
      std::wstring(temp) + L"quorvane-watchdog-test-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder.c_str(), nullptr);
  // Only this process's environment changes, which data_dir and processes started afterwards see.
  SetEnvironmentVariableW(L"ProgramData", folder.c_str());
  CreateDirectoryW(data_dir().c_str(), nullptr);
  return folder;
}

std::wstring data_dir() {
  wchar_t value[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", value, MAX_PATH);
  return std::wstring(value, length) + L"\\Quorvane";
}

// The offset is helper.log's size now; a missing file counts as 0.
LogTail::LogTail() : start_(read_whole_file(data_dir() + L"\\helper.log").value_or("").size()) {}

std::string LogTail::text() const {
  const std::string all = read_whole_file(data_dir() + L"\\helper.log").value_or("");
  // A log no longer than the offset gives an empty tail instead of an out-of-range substr.
  return all.size() > start_ ? all.substr(start_) : std::string();
}

StandInGui::StandInGui(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return;
  UniqueHandle reader(read_end);
  UniqueHandle writer(write_end);
  // The child inherits handles (TRUE below), but it gets only the write end, as its standard
  // output.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = L"\"" + windows_path(QUORVANE_STAND_IN_GUI) + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return;
  }
  CloseHandle(info.hThread);
  process_.reset(info.hProcess);
  pid_ = info.dwProcessId;
  writer.reset();  // the child's copy alone keeps the pipe open: its death ends the read below

  // The first line is "ready"; anything else (or the end of the pipe) means it failed.
  std::string line;
  char c = 0;
  DWORD read = 0;
  while (ReadFile(reader.get(), &c, 1, &read, nullptr) && read == 1 && c != '\n') line += c;
  ready_ = line.starts_with("ready");
}

void StandInGui::kill() {
  if (!process_) return;
  TerminateProcess(process_.get(), 1);
  // Waiting ensures the process has ended before kill returns.
  WaitForSingleObject(process_.get(), INFINITE);
  process_.reset();
}

bool write_whole_file(const std::wstring& path, const std::string& bytes) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // A file that could not be created or a short write gives false.
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

void set_internet_setting(const wchar_t* name, DWORD type, const std::vector<BYTE>& data) {
  RegistryKey key;
  RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                  key.out(), nullptr);
  RegSetValueExW(key.get(), name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

std::optional<RegistryValue> internet_setting(const wchar_t* name) {
  RegistryKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, KEY_QUERY_VALUE, key.out()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return read_registry_value(key.get(), name);
}

std::vector<BYTE> utf16z(std::wstring_view text) {
  std::vector<BYTE> bytes;
  // Low byte first, plus a terminating zero: L"ab" gives 61 00 62 00 00 00.
  for (const wchar_t unit : std::wstring(text) + L'\0') {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

}  // namespace quorvane::testing
