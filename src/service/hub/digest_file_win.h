#pragma once
// Digesting the core executable in a way that pins the file for its launch.

#include <windows.h>

#include <string>

#include "common/result.h"
#include "common/unique_handle_win.h"

namespace quorvane {

// Opens `path` (relative to the current directory) for reading, shared for reading only: while
// the handle is open nobody can write, replace, rename or delete the file, so the file digested
// through it is the file a launch by the same path runs.
Result<UniqueHandle> open_core_file(const std::string& path);

// The digest text of the rest of an open file, read in chunks of up to 4096 bytes; the empty
// text when a read fails.
std::string digest_open_file(HANDLE file);

}  // namespace quorvane
