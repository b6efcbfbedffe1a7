// Probe threads as plain Windows threads: a failed start comes with its Windows error code,
// and the thread handle tells whether the thread has ended.
#include <windows.h>

#include "common/unique_handle_win.h"
#include "pipe_probe/probe_thread.h"

namespace quorvane {
namespace {

using Body = std::function<void()>;

DWORD WINAPI thread_entry(void* parameter) {
  const std::unique_ptr<Body> body(static_cast<Body*>(parameter));
  try {
    (*body)();
  } catch (...) {
    // Nothing may escape a thread; the probe's record simply shows how far it got.
  }
  return 0;
}

class WindowsProbeThread final : public ProbeThread {
 public:
  explicit WindowsProbeThread(UniqueHandle thread) : thread_(std::move(thread)) {}
  bool finished() override { return WaitForSingleObject(thread_.get(), 0) == WAIT_OBJECT_0; }
  void join() override { WaitForSingleObject(thread_.get(), INFINITE); }

 private:
  UniqueHandle thread_;
};

}  // namespace

Result<std::unique_ptr<ProbeThread>> start_probe_thread(std::function<void()> body) {
  auto boxed = std::make_unique<Body>(std::move(body));
  UniqueHandle thread(CreateThread(nullptr, 0, thread_entry, boxed.get(), 0, nullptr));
  if (!thread) return OsError{GetLastError()};
  boxed.release();  // the thread owns it now
  return std::unique_ptr<ProbeThread>(std::make_unique<WindowsProbeThread>(std::move(thread)));
}

}  // namespace quorvane
