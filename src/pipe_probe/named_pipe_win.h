#pragma once
// The probe's named pipe on Windows: the server's first instance and the client end, both
// opened for overlapped I/O and used as blocking streams that give up at their deadline.

#include <memory>
#include <string>

#include "common/result.h"
#include "pipe_probe/probe_platform.h"

namespace quorvane {

// Byte pipe, local clients only, 512-byte buffers; only this process's own user may open it.
Result<std::unique_ptr<PipeServer>> create_pipe_server(const std::string& path);
// Waits for a busy pipe until `deadline` at most (ERROR_SEM_TIMEOUT); reads and writes of the
// client end at `deadline` too (ERROR_TIMEOUT).
Result<std::unique_ptr<PipeStream>> open_pipe_client(const std::string& path, Deadline deadline);

}  // namespace quorvane
