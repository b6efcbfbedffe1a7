// Native builds run the probe's logic with standard threads.
#include <atomic>
#include <system_error>
#include <thread>

#include "pipe_probe/probe_thread.h"

namespace quorvane {
namespace {

class StdProbeThread final : public ProbeThread {
 public:
  StdProbeThread(std::thread thread, std::shared_ptr<std::atomic<bool>> done)
      : thread_(std::move(thread)), done_(std::move(done)) {}
  ~StdProbeThread() override {
    if (thread_.joinable()) thread_.detach();
  }
  bool finished() override { return done_->load(); }
  void join() override {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> done_;
};

}  // namespace

Result<std::unique_ptr<ProbeThread>> start_probe_thread(std::function<void()> body) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([body = std::move(body), done] {
      try {
        body();
      } catch (...) {
        // Nothing may escape a thread; the probe's record simply shows how far it got.
      }
      done->store(true);
    });
    return std::unique_ptr<ProbeThread>(std::make_unique<StdProbeThread>(std::move(thread), done));
  } catch (const std::system_error& error) {
    return OsError{static_cast<std::uint32_t>(error.code().value())};
  }
}

}  // namespace quorvane
