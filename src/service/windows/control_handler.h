#pragma once
// The service's answer to control requests from the service control manager, and the state it
// shares with the service body.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "service/runtime/shutdown_signal.h"

namespace quorvane {

// A SERVICE_STATUS_HANDLE, kept opaque so that the decision logic builds everywhere.
using StatusHandle = void*;

// Set once by the service body, read by the control handler on another thread: the release
// store and acquire load make the handler see either nothing or the complete handle.
class StatusHandleCell {
 public:
  void set(StatusHandle handle) { handle_.store(handle, std::memory_order_release); }
  std::optional<StatusHandle> get() const {
    StatusHandle handle = handle_.load(std::memory_order_acquire);
    return handle ? std::optional(handle) : std::nullopt;
  }

 private:
  std::atomic<StatusHandle> handle_{nullptr};
};

struct ControlHandlerState {
  std::shared_ptr<StatusHandleCell> status_cell;
  std::mutex shutdown_slot_lock;
  std::optional<ShutdownSender> shutdown_slot;
};

// Control codes and results the handler deals in (the Windows values).
inline constexpr std::uint32_t CONTROL_STOP = 1;
inline constexpr std::uint32_t CONTROL_INTERROGATE = 4;
inline constexpr std::uint32_t CONTROL_PRESHUTDOWN = 0x0F;
inline constexpr std::uint32_t RESULT_NO_ERROR = 0;
inline constexpr std::uint32_t RESULT_CALL_NOT_IMPLEMENTED = 120;

// What handling a request does to the world, so that the dispatch is tested without a service.
class ControlActions {
 public:
  virtual ~ControlActions() = default;
  virtual void report_stop_pending(StatusHandle handle) = 0;  // failures are ignored
  virtual void preshutdown_pass() = 0;                        // the watchdog's last pass
};

std::uint32_t handle_control(std::uint32_t control, ControlHandlerState& state,
                             ControlActions& actions);

}  // namespace quorvane
