// Native builds have no named pipes: every probe there fails at "listener". Its threads are
// real, so tests can run the probe's logic against stand-in pipes.
#include <unistd.h>

#include "pipe_probe/probe_platform.h"

namespace quorvane {
namespace {

constexpr OsError NOT_SUPPORTED{50};  // ERROR_NOT_SUPPORTED

class NativeProbePlatform final : public ProbePlatform {
 public:
  std::uint32_t process_id() override { return static_cast<std::uint32_t>(getpid()); }
  Result<std::unique_ptr<PipeServer>> create_server(const std::string&) override {
    return NOT_SUPPORTED;
  }
  Result<std::unique_ptr<PipeStream>> open_client(const std::string&, Deadline) override {
    return NOT_SUPPORTED;
  }
  Result<std::unique_ptr<ProbeThread>> start_thread(std::function<void()> body) override {
    return start_probe_thread(std::move(body));
  }
};

}  // namespace

std::shared_ptr<ProbePlatform> default_probe_platform() {
  static const auto platform = std::make_shared<NativeProbePlatform>();
  return platform;
}

}  // namespace quorvane
