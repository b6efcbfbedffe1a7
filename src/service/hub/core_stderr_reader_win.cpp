#include "service/hub/core_stderr_reader_win.h"

#include <windows.h>

#include <array>
#include <system_error>
#include <thread>

#include "service/hub/core_stderr_lines.h"
#include "service/hub/log_ring.h"

namespace quorvane {

void core_stderr_reader(UniqueHandle read_end) {
  CoreStderrLines lines([](std::string line) { log_line(std::move(line)); });
  std::array<char, 8192> buffer;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(read_end.get(), buffer.data(), buffer.size(), &got, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) continue;  // an interrupted read: ask again
      // The write end is gone once the core has closed its standard error or ended.
      if (error == ERROR_BROKEN_PIPE) lines.finish();
      return;
    }
    // A read of no bytes is a zero-length write by the core, not the end of the stream: a pipe
    // reports its end as a broken pipe.
    if (!lines.feed({buffer.data(), got})) return;
  }
}

std::string start_core_stderr_reader(UniqueHandle read_end) {
  try {
    std::thread(core_stderr_reader, std::move(read_end)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::string("The core's standard-error reader could not be started: ") + error.what();
  }
}

}  // namespace quorvane
