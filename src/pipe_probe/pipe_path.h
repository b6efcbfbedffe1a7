#pragma once
// The probe's pipe path and the check every pipe path passes before it reaches Windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// \\.\pipe\QuorvanePipeProbe_<process id>_<sequence number>
std::string probe_pipe_path(std::uint32_t process_id, std::uint64_t sequence);

// Accepts only \\<server>\pipe\<name> without NUL characters. Returns the failure text, or
// nothing when the path may be used.
std::optional<std::string> pipe_path_error(std::string_view path);

}  // namespace quorvane
