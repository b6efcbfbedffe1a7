// A stand-in for the proxy engine: takes one argument and, as a real core does, keeps running
// until it is ended, unless the argument tells it to exit.
//
// It first writes one line to standard error that names it and reports its arguments:
//   "<banner> pid=<process id> crt=<args> shell=<args>"
// <banner> is "demo core" ("impostor core" for the impostor build, a different program for
// tests). crt= lists the arguments after the program name as the C runtime parsed them, shell=
// as CommandLineToArgvW parsed them: each as the hex of its UTF-8 bytes in angle brackets,
// joined by "," (one empty argument gives "<>", no argument nothing).
//
// Then it reads its first argument as commands separated by ";" and runs them in order. Items
// that are not commands are ignored, so any other argument just keeps it running.
//   stderr-hex:HEX      write the bytes HEX stands for to standard error as they are
//                       ("stderr-hex:" alone makes a write of no bytes)
//   exit:N              exit with code N
//   listen:PORT         listen on 127.0.0.1:PORT (0: a free port), then write "listening <port>"
//   env                 write "env " and the environment block, each NAME=VALUE as <hex of its
//                       UTF-8 bytes>, joined by ","
//   cwd                 write "cwd " and the current directory
//   write-handle:HEX    write "leak" to the handle whose value is HEX, then report
//                       "write-handle <HEX> ok" or "write-handle <HEX> failed <error code>"
//   report-exit:PID     write "pid <PID> running", "pid <PID> exit <code>" or
//                       "pid <PID> unknown <error code>"
//   wait-stderr-closed  write a line feed to standard error every 10 ms until a write fails,
//                       i.e. until the reader has closed its end of the pipe
// Example: "stderr-hex:610d0a620a63;exit:3" writes "a" CR LF "b" LF "c" and exits with code 3.
// winsock2.h must come before windows.h, and shellapi.h after it.
#include <winsock2.h>

#include <windows.h>

#include <shellapi.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#ifndef DEMO_CORE_BANNER
#define DEMO_CORE_BANNER "demo core"
#endif

namespace {

std::string utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char byte : bytes) {
    out += DIGITS[byte >> 4];
    out += DIGITS[byte & 0x0F];
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string unhex(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes += static_cast<char>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1]));
  }
  return bytes;
}

// Unbuffered, byte for byte: what the tests send must reach the pipe unchanged.
bool write_stderr(std::string_view bytes) {
  DWORD written = 0;
  return WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
                   &written, nullptr) != 0;
}

void say(const std::string& line) { write_stderr(line + "\n"); }

std::string hex_list(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ",";
    out += "<" + hex(items[i]) + ">";
  }
  return out;
}

std::vector<std::string> shell_arguments() {
  int count = 0;
  wchar_t** parsed = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; parsed != nullptr && i < count; ++i) args.push_back(utf8(parsed[i]));
  LocalFree(parsed);
  return args;
}

void report_start(int argc, wchar_t** argv) {
  std::vector<std::string> crt;
  for (int i = 1; i < argc; ++i) crt.push_back(utf8(argv[i]));
  say(std::string(DEMO_CORE_BANNER) + " pid=" + std::to_string(GetCurrentProcessId()) +
      " crt=" + hex_list(crt) + " shell=" + hex_list(shell_arguments()));
}

void report_environment() {
  wchar_t* block = GetEnvironmentStringsW();
  std::vector<std::string> entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
    entries.push_back(utf8(entry));
  }
  FreeEnvironmentStringsW(block);
  say("env " + hex_list(entries));
}

void report_directory() {
  std::wstring directory(GetCurrentDirectoryW(0, nullptr), L'\0');
  directory.resize(GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data()));
  say("cwd " + utf8(directory));
}

void listen_on(int port) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, SOMAXCONN) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    say("listen failed " + std::to_string(WSAGetLastError()));
    return;
  }
  say("listening " + std::to_string(ntohs(address.sin_port)));  // the socket stays open
}

void write_handle(std::string_view value) {
  const auto handle =
      reinterpret_cast<HANDLE>(std::strtoull(std::string(value).c_str(), nullptr, 16));
  DWORD written = 0;
  if (WriteFile(handle, "leak", 4, &written, nullptr)) {
    say("write-handle " + std::string(value) + " ok");
  } else {
    say("write-handle " + std::string(value) + " failed " + std::to_string(GetLastError()));
  }
}

void report_exit(std::string_view pid_text) {
  const auto pid = static_cast<DWORD>(std::strtoul(std::string(pid_text).c_str(), nullptr, 10));
  const std::string prefix = "pid " + std::string(pid_text) + " ";
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  DWORD code = 0;
  if (process == nullptr || !GetExitCodeProcess(process, &code)) {
    say(prefix + "unknown " + std::to_string(GetLastError()));
  } else if (code == STILL_ACTIVE) {
    say(prefix + "running");
  } else {
    say(prefix + "exit " + std::to_string(code));
  }
  if (process != nullptr) CloseHandle(process);
}

void wait_stderr_closed() {
  while (write_stderr("\n")) Sleep(10);
}

void run(std::string_view command) {
  const std::size_t colon = command.find(':');
  const std::string_view name = command.substr(0, colon);
  const std::string_view value = colon == std::string_view::npos ? "" : command.substr(colon + 1);
  if (name == "stderr-hex") write_stderr(unhex(value));
  if (name == "exit") std::exit(std::atoi(std::string(value).c_str()));
  if (name == "listen") listen_on(std::atoi(std::string(value).c_str()));
  if (name == "env") report_environment();
  if (name == "cwd") report_directory();
  if (name == "write-handle") write_handle(value);
  if (name == "report-exit") report_exit(value);
  if (name == "wait-stderr-closed") wait_stderr_closed();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  report_start(argc, argv);
  if (argc >= 2) {
    const std::string commands = utf8(argv[1]);
    for (std::size_t start = 0; start <= commands.size();) {
      std::size_t end = commands.find(';', start);
      if (end == std::string::npos) end = commands.size();
      run(std::string_view(commands).substr(start, end - start));
      start = end + 1;
    }
  }
  Sleep(INFINITE);
  return 0;
}
