#include "pipe_probe/pipe_path.h"

#include <cctype>

namespace quorvane {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Two backslashes, a server name, "\pipe\" (any case, as Windows treats it) and the pipe's
// own name, which may be empty: "\\.\pipe\" is the shortest path of this form.
bool has_pipe_path_form(std::string_view path) {
  constexpr std::string_view PIPE_SEGMENT = "\\pipe\\";
  if (!path.starts_with("\\\\")) return false;
  const std::size_t server_end = path.find('\\', 2);
  if (server_end == std::string_view::npos || server_end == 2) return false;
  return equals_ignoring_case(path.substr(server_end, PIPE_SEGMENT.size()), PIPE_SEGMENT);
}

// A NUL would cut the path short on its way to Windows; show it rather than embed it.
std::string with_visible_nuls(std::string_view path) {
  std::string shown;
  for (const char c : path) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

std::string probe_pipe_path(std::uint32_t process_id, std::uint64_t sequence) {
  return "\\\\.\\pipe\\QuorvanePipeProbe_" + std::to_string(process_id) + "_" +
         std::to_string(sequence);
}

std::optional<std::string> pipe_path_error(std::string_view path) {
  if (!has_pipe_path_form(path)) return "not a named pipe path";
  if (path.find('\0') != std::string_view::npos) {
    return "invalid named pipe path: " + with_visible_nuls(path);
  }
  return std::nullopt;
}

}  // namespace quorvane
