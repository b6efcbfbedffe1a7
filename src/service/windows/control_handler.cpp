/*
 * Maps a control code to its actions: stop and pre-shutdown report stop-pending and send the
 * shutdown signal, interrogate only answers, others are refused.
 */
#include "service/windows/control_handler.h"

namespace quorvane {
namespace {

void stop_sequence(ControlHandlerState& state, ControlActions& actions) {
  // Before a handle is stored there is nothing to report to; the signal still goes out.
  if (auto handle = state.status_cell->get()) actions.report_stop_pending(*handle);
  std::lock_guard guard(state.shutdown_slot_lock);
  // Emptying the slot under the lock makes a repeated stop report again without a second signal.
  if (state.shutdown_slot) {
    ShutdownSender sender = std::move(*state.shutdown_slot);
    state.shutdown_slot.reset();
    std::move(sender).send();
  }
}

}  // namespace

std::uint32_t handle_control(std::uint32_t control, ControlHandlerState& state,
                             ControlActions& actions) {
  switch (control) {
    case CONTROL_STOP:
      stop_sequence(state, actions);
      return RESULT_NO_ERROR;
    case CONTROL_PRESHUTDOWN:
      actions.preshutdown_pass();
      stop_sequence(state, actions);
      return RESULT_NO_ERROR;
    case CONTROL_INTERROGATE:
      return RESULT_NO_ERROR;  // the service control manager keeps the last reported status
    default:
      return RESULT_CALL_NOT_IMPLEMENTED;
  }
}

}  // namespace quorvane
