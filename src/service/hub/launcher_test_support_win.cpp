#include "service/hub/launcher_test_support_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/utf.h"
#include "service/hub/digest_text.h"
#include "service/hub/launcher.h"
#include "service/hub/log_ring.h"

namespace quorvane::testing {
namespace {

// Long enough for a slow, loaded machine; reached only when something is broken.
constexpr auto DEADLINE = std::chrono::seconds(60);
constexpr auto POLL = std::chrono::milliseconds(5);

// The build tree is a Linux folder; the tests run under Wine, where Z: is the Linux root.
std::string from_build_path(std::string_view built) {
  if (built.empty() || built.front() != '/') return std::string(built);
  std::string path = "Z:" + std::string(built);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string strip_line_feed(const std::string& entry) {
  return entry.empty() || entry.back() != '\n' ? entry : entry.substr(0, entry.size() - 1);
}

std::string field(std::string_view line, std::string_view name) {
  const std::string key = " " + std::string(name) + "=";
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = line.find(' ', start);
  return std::string(line.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

std::string demo_core_path() { return from_build_path(QUORVANE_DEMO_CORE); }
std::string impostor_core_path() { return from_build_path(QUORVANE_IMPOSTOR_CORE); }

std::string hex_of(std::string_view bytes) {
  return digest_text({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  path_ = utf16_to_utf8(std::wstring(temp)) + "quorvane-launcher-" +
          std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
  CreateDirectoryW(to_wide(path_).c_str(), nullptr);
}

ScratchDir::~ScratchDir() {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(to_wide(path_ + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      DeleteFileW(to_wide(file(utf16_to_utf8(std::wstring(found.cFileName)))).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(to_wide(path_).c_str());
}

bool write_file(const std::string& path, std::string_view bytes) {
  UniqueHandle file(CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

std::string read_file(const std::string& path) {
  UniqueHandle file(CreateFileW(to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string bytes;
  char chunk[65536];
  DWORD got = 0;
  while (file && ReadFile(file.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) {
    bytes.append(chunk, got);
  }
  return bytes;
}

RingMark mark_ring() {
  static std::atomic<int> counter{0};
  RingMark mark{"--- test mark " + std::to_string(counter++) + " ---"};
  log_line(mark.entry);
  return mark;
}

std::vector<std::string> lines_since(const RingMark& mark) {
  const std::vector<std::string> entries = log_snapshot();
  std::vector<std::string> lines;
  bool after_mark = false;
  for (const std::string& entry : entries) {
    if (after_mark) lines.push_back(strip_line_feed(entry));
    if (strip_line_feed(entry) == mark.entry) after_mark = true;
  }
  return lines;
}

std::vector<std::string> wait_for_lines(
    const RingMark& mark, const std::function<bool(const std::vector<std::string>&)>& done) {
  const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
  std::vector<std::string> lines = lines_since(mark);
  while (!done(lines)) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the log ring never reached the awaited state";
      break;
    }
    std::this_thread::sleep_for(POLL);
    lines = lines_since(mark);
  }
  return lines;
}

std::optional<Banner> parse_banner(std::string_view line) {
  for (const std::string_view program : {"demo core", "impostor core"}) {
    if (line.substr(0, program.size() + 5) != std::string(program) + " pid=") continue;
    Banner banner;
    banner.program = std::string(program);
    banner.pid = static_cast<DWORD>(std::stoul(field(line, "pid")));
    banner.crt = field(line, "crt");
    banner.shell = field(line, "shell");
    return banner;
  }
  return std::nullopt;
}

std::optional<Banner> wait_for_banner(const RingMark& mark) {
  const auto has_banner = [](const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
      if (parse_banner(line)) return true;
    }
    return false;
  };
  for (const auto& line : wait_for_lines(mark, has_banner)) {
    if (auto banner = parse_banner(line)) return banner;
  }
  return std::nullopt;
}

std::vector<std::string> lines_after_banner(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (parse_banner(lines[i])) return {lines.begin() + i + 1, lines.end()};
  }
  return {};
}

UniqueHandle open_process(DWORD pid) {
  return UniqueHandle(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
}

std::optional<DWORD> exit_code_once_ended(HANDLE process) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(DEADLINE).count();
  if (WaitForSingleObject(process, static_cast<DWORD>(millis)) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::nullopt;
  return code;
}

bool wait_until_core_alive_is_false() {
  const auto deadline = std::chrono::steady_clock::now() + DEADLINE;
  while (core_alive()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(POLL);
  }
  return true;
}

}  // namespace quorvane::testing
