/*
 * The Windows ProbePlatform: each call forwards to the named-pipe helpers, the shared thread
 * starter or the OS process id.
 */
#include <windows.h>

#include "pipe_probe/named_pipe_win.h"
#include "pipe_probe/probe_platform.h"

namespace quorvane {
namespace {

class WindowsProbePlatform final : public ProbePlatform {
 public:
  std::uint32_t process_id() override { return GetCurrentProcessId(); }
  Result<std::unique_ptr<PipeServer>> create_server(const std::string& path) override {
    return create_pipe_server(path);
  }
  Result<std::unique_ptr<PipeStream>> open_client(const std::string& path,
                                                  Deadline deadline) override {
    return open_pipe_client(path, deadline);
  }
  Result<std::unique_ptr<ProbeThread>> start_thread(std::function<void()> body) override {
    return start_probe_thread(std::move(body));
  }
};

}  // namespace

std::shared_ptr<ProbePlatform> default_probe_platform() {
  // A function-local static is built once, even under concurrent first calls, and every caller
  // shares that instance for the rest of the process.
  static const auto platform = std::make_shared<WindowsProbePlatform>();
  return platform;
}

}  // namespace quorvane
