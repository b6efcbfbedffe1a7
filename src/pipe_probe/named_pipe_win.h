#pragma once
// The probe's named pipe on Windows: the server's first instance and the client end, both
// opened for overlapped I/O and used as blocking streams.

#include <memory>
#include <string>

#include "common/result.h"
#include "pipe_probe/probe_platform.h"

namespace quorvane {

// Byte pipe, local clients only, 512-byte buffers, default security of the account.
Result<std::unique_ptr<PipeServer>> create_pipe_server(const std::string& path);
Result<std::unique_ptr<PipeStream>> open_pipe_client(const std::string& path);

}  // namespace quorvane
