#pragma once
// The service's data directory: the folder Quorvane inside the folder that the environment
// variable ProgramData names. The file log and the watchdog's session files live there.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

inline constexpr std::u16string_view DATA_DIR_NAME = u"Quorvane";

// The data directory for a value of ProgramData; nothing when the value is empty or is not
// Unicode (holds an unpaired surrogate). No separator is added after a trailing slash or
// backslash, nor after a bare drive letter and colon.
std::optional<std::u16string> data_dir_for(std::u16string_view program_data);

// The lengths of the prefixes of `path` that name its ancestor folders, shortest first: where
// creating a folder with its missing parents has to begin.
std::vector<std::size_t> ancestor_lengths(std::u16string_view path);

#ifdef _WIN32
// The data directory of this process's environment, without touching the file system.
std::optional<std::wstring> data_dir_path();

// As data_dir_path, after trying to create the directory and its missing parents; whether
// that worked is not reported (a later open of a file inside tells).
std::optional<std::wstring> data_dir();
#endif

}  // namespace quorvane
