#pragma once
// The owner marker proxy_owner.json in the data directory: one for the whole machine.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvane {

// Nothing when there is no data directory. The directory is not created.
std::optional<std::filesystem::path> marker_path();

// The whole file, opened with read, write and delete sharing; nothing when it cannot be opened
// or read.
std::optional<std::string> read_owner_marker();

// Every failure, a missing file included, is ignored.
void delete_owner_marker();

}  // namespace quorvane
