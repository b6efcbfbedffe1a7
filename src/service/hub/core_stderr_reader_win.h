#pragma once
// The thread that turns each line the core process writes to its standard error into a log
// ring entry.

#include <string>

#include "common/unique_handle_win.h"

namespace quorvane {

// Reads the pipe until the stream ends, a read fails or a line is not valid UTF-8, then closes
// the read end (the core's further writes to its standard error fail from then on).
void core_stderr_reader(UniqueHandle read_end);

// Runs core_stderr_reader on a thread of its own that nobody waits for. Returns the empty text,
// or why the thread could not be started.
std::string start_core_stderr_reader(UniqueHandle read_end);

}  // namespace quorvane
