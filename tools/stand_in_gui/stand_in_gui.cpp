// stand-in-gui: does to the machine what the desktop GUI does while it runs, for the watchdog's
// tests and end-to-end scripts.
//
//   stand-in-gui [options]
//
// In this order it: holds <data>\sessions\<SID>\app_alive.lock open without sharing, writes
// <data>\proxy_owner.json, sets the user's Internet settings, listens on the marker's port,
// prints "ready" on standard output (and creates the ready file), and then runs until it is
// killed, until --exit-after-ms passes (both: it dies WITHOUT cleaning up, like a crashed GUI),
// or until the quit file appears (then it exits like a well-behaved GUI: ProxyEnable back to 0,
// marker deleted). <data> is the folder Quorvane inside ProgramData.
//
//   --program-data DIR    the folder standing for ProgramData (default: the ProgramData variable)
//   --sid SID             the user's folder under sessions (default: this process's user)
//   --host HOST           marker host (default 127.0.0.1)
//   --port N              marker port, and the listener's (default 7890)
//   --proxy-server TEXT   marker proxy_server and registry ProxyServer (default HOST:PORT)
//   --schema N|none       marker schema_version (default 2; none leaves it out)
//   --pid N|none          marker pid (default: this process's id; none leaves it out)
//   --set-at TEXT         marker set_at (default: now, e.g. 2024-05-01T12:34:56.789Z)
//   --marker-json TEXT    write exactly TEXT as the marker instead
//   --no-marker           write no marker
//   --no-lock             hold no lock file
//   --set-proxy           ProxyEnable = REG_DWORD 1 and ProxyServer = REG_SZ in
//                         HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings
//   --listen              listen on HOST:PORT like the GUI's local proxy
//   --ready-file PATH     create PATH once everything above is in place
//   --exit-after-ms N     die without cleaning up after N milliseconds
//   --quit-file PATH      exit cleanly once PATH exists (checked every 50 ms)
//
// Exit status: 0 after a clean exit, 3 when it dies on purpose, 87 for bad arguments, otherwise
// the Windows error code of the step that failed (and a line on standard error).
//
//   wine stand-in-gui.exe --set-proxy --listen --port 7890 --ready-file 'Z:\tmp\gui.ready' &

#include <winsock2.h>

#include <ws2tcpip.h>

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDiedOnPurpose = 3;
const wchar_t kInternetSettings[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

int fail(const char* step, DWORD error) {
  std::fprintf(stderr, "stand-in-gui: %s failed with %lu\n", step,
               static_cast<unsigned long>(error));
  return static_cast<int>(error == 0 ? 1 : error);
}

std::wstring own_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<std::uint64_t> buffer(128);
  DWORD length = 0;
  const BOOL ok = GetTokenInformation(token, TokenUser, buffer.data(),
                                      static_cast<DWORD>(buffer.size() * 8), &length);
  CloseHandle(token);
  wchar_t* text = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
    return {};
  std::wstring sid(text);
  LocalFree(text);
  return sid;
}

std::wstring env_program_data() {
  wchar_t value[MAX_PATH * 4];
  const DWORD length = GetEnvironmentVariableW(L"ProgramData", value, MAX_PATH * 4);
  return length > 0 && length < MAX_PATH * 4 ? std::wstring(value, length) : std::wstring();
}

std::string utc_now() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", now.wYear, now.wMonth,
                now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Options {
  std::wstring program_data = env_program_data();
  std::wstring sid = own_sid();
  std::string host = "127.0.0.1";
  std::string port = "7890";
  std::optional<std::string> proxy_server;
  std::optional<std::string> schema = "2";
  std::optional<std::string> pid = std::to_string(GetCurrentProcessId());
  std::string set_at = utc_now();
  std::optional<std::string> marker_json;
  bool marker = true;
  bool lock = true;
  bool set_proxy = false;
  bool listen = false;
  std::wstring ready_file;
  std::optional<DWORD> exit_after_ms;
  std::wstring quit_file;

  std::string proxy_text() const { return proxy_server.value_or(host + ":" + port); }
  std::wstring data_dir() const { return program_data + L"\\Quorvane"; }
};

std::optional<Options> parse(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring flag = argv[i];
    if (flag == L"--no-lock") {
      options.lock = false;
      continue;
    }
    if (flag == L"--no-marker") {
      options.marker = false;
      continue;
    }
    if (flag == L"--set-proxy") {
      options.set_proxy = true;
      continue;
    }
    if (flag == L"--listen") {
      options.listen = true;
      continue;
    }
    if (i + 1 >= argc) return std::nullopt;
    const std::wstring value = argv[++i];
    const std::string text = narrow(value);
    if (flag == L"--program-data")
      options.program_data = value;
    else if (flag == L"--sid")
      options.sid = value;
    else if (flag == L"--host")
      options.host = text;
    else if (flag == L"--port")
      options.port = text;
    else if (flag == L"--proxy-server")
      options.proxy_server = text;
    else if (flag == L"--schema")
      options.schema = text == "none" ? std::nullopt : std::optional(text);
    else if (flag == L"--pid")
      options.pid = text == "none" ? std::nullopt : std::optional(text);
    else if (flag == L"--set-at")
      options.set_at = text;
    else if (flag == L"--marker-json")
      options.marker_json = text;
    else if (flag == L"--ready-file")
      options.ready_file = value;
    else if (flag == L"--exit-after-ms")
      options.exit_after_ms = std::wcstoul(value.c_str(), nullptr, 10);
    else if (flag == L"--quit-file")
      options.quit_file = value;
    else
      return std::nullopt;
  }
  if (options.program_data.empty() || options.sid.empty()) return std::nullopt;
  return options;
}

std::string marker_text(const Options& o) {
  if (o.marker_json) return *o.marker_json;
  std::string json = "{";
  if (o.schema) json += "\"schema_version\":" + *o.schema + ",";
  json += "\"host\":" + json_string(o.host) + ",\"port\":" + o.port +
          ",\"proxy_server\":" + json_string(o.proxy_text()) +
          ",\"set_at\":" + json_string(o.set_at);
  if (o.pid) json += ",\"pid\":" + *o.pid;
  return json + "}";
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

bool make_dir(const std::wstring& path) {
  return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Held without sharing until the process ends: the system closes it however we go.
HANDLE hold_lock(const Options& o) {
  const std::wstring sessions = o.data_dir() + L"\\sessions";
  const std::wstring user = sessions + L"\\" + o.sid;
  if (!make_dir(o.data_dir()) || !make_dir(sessions) || !make_dir(user))
    return INVALID_HANDLE_VALUE;
  return CreateFileW((user + L"\\app_alive.lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

LSTATUS set_internet_settings(DWORD enable, const std::string* server) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kInternetSettings, 0, nullptr, 0,
                                   KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                          sizeof enable);
  if (status == ERROR_SUCCESS && server != nullptr) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, server->c_str(), -1, nullptr, 0);
    std::wstring wide(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, server->c_str(), -1, wide.data(), size);
    status =
        RegSetValueExW(key, L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                       static_cast<DWORD>(size * sizeof(wchar_t)));
  }
  RegCloseKey(key);
  return status;
}

SOCKET start_listener(const Options& o) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return INVALID_SOCKET;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(o.host.c_str(), o.port.c_str(), &hints, &found) != 0) return INVALID_SOCKET;
  SOCKET listener = socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (listener != INVALID_SOCKET &&
      (bind(listener, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0 ||
       ::listen(listener, SOMAXCONN) != 0)) {
    closesocket(listener);
    listener = INVALID_SOCKET;
  }
  freeaddrinfo(found);
  return listener;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) return fail("reading the arguments", ERROR_INVALID_PARAMETER);
  const Options& o = *parsed;

  HANDLE lock = INVALID_HANDLE_VALUE;
  if (o.lock && (lock = hold_lock(o)) == INVALID_HANDLE_VALUE)
    return fail("holding the lock", GetLastError());
  const std::wstring marker = o.data_dir() + L"\\proxy_owner.json";
  if (o.marker && (!make_dir(o.data_dir()) || !write_file(marker, marker_text(o))))
    return fail("writing the marker", GetLastError());
  const std::string server = o.proxy_text();
  if (o.set_proxy) {
    if (const LSTATUS status = set_internet_settings(1, &server))
      return fail("setting the proxy", status);
  }
  if (o.listen && start_listener(o) == INVALID_SOCKET) return fail("listening", WSAGetLastError());
  if (!o.ready_file.empty() && !write_file(o.ready_file, "ready\n"))
    return fail("writing the ready file", GetLastError());
  std::printf("ready\n");
  std::fflush(stdout);

  const ULONGLONG start = GetTickCount64();
  for (;;) {
    if (o.exit_after_ms && GetTickCount64() - start >= *o.exit_after_ms)
      ExitProcess(kDiedOnPurpose);
    if (!o.quit_file.empty() && exists(o.quit_file)) break;
    Sleep(50);
  }
  if (o.set_proxy) set_internet_settings(0, nullptr);
  if (o.marker) DeleteFileW(marker.c_str());
  if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
  return 0;
}
