#pragma once
// Helpers for the launcher's Windows tests: the demo core programs, scratch folders, and the
// lines a launched core leaves in the log ring.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_handle_win.h"

namespace quorvane::testing {

// Windows paths of the demo core (the allowed program) and its impostor (another program).
std::string demo_core_path();
std::string impostor_core_path();

std::string hex_of(std::string_view bytes);

// A fresh folder under the temporary folder, removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "\\" + std::string(name); }

 private:
  std::string path_;
};

bool write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);

// A place in the log ring: a unique entry logged now. Later entries follow it.
struct RingMark {
  std::string entry;
};
RingMark mark_ring();

// The entries logged after `mark`, each without its line feed.
std::vector<std::string> lines_since(const RingMark& mark);

// Waits (up to a generous deadline, so that a fault fails instead of hanging) until `done`
// holds for the lines since `mark`; returns those lines.
std::vector<std::string> wait_for_lines(
    const RingMark& mark, const std::function<bool(const std::vector<std::string>&)>& done);

// The first line a demo core writes: "<program> pid=<pid> crt=<args> shell=<args>".
struct Banner {
  std::string program;  // "demo core" or "impostor core"
  DWORD pid = 0;
  std::string crt;
  std::string shell;
};
std::optional<Banner> parse_banner(std::string_view line);

// Waits for the banner of a core launched after `mark`.
std::optional<Banner> wait_for_banner(const RingMark& mark);
// The lines after the first banner among `lines`.
std::vector<std::string> lines_after_banner(const std::vector<std::string>& lines);

// A handle to watch a process the launcher started: wait for it, read its exit code.
UniqueHandle open_process(DWORD pid);
std::optional<DWORD> exit_code_once_ended(HANDLE process);  // waits up to the deadline

// Polls core_alive until it answers false, up to the deadline.
bool wait_until_core_alive_is_false();

}  // namespace quorvane::testing
