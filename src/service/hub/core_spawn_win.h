#pragma once
// Creation of the core process, its standard error piped back to the service.

#include <string>

#include "common/result.h"
#include "common/unique_handle_win.h"
#include "service/hub/core_process_win.h"

namespace quorvane {

struct SpawnedCore {
  CoreProcess process;
  UniqueHandle stderr_read;  // the service's end of the core's standard-error pipe
};

// Runs the executable at `path` with the command line `"path" arg`, in the service's
// environment and current directory. The core inherits its three standard handles and nothing
// else: the service's standard input and output (when it has them) and the pipe's write end.
Result<SpawnedCore> spawn_core(const std::string& path, const std::string& arg);

}  // namespace quorvane
