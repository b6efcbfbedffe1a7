/*
 * Forcibly ends a launched core process, then blocks until it is gone.
 */
#include "service/hub/core_process_win.h"

namespace quorvane {

void end_core_process(const CoreProcess& core) {
  TerminateProcess(core.process_handle.get(), 1);
  WaitForSingleObject(core.process_handle.get(), INFINITE);
}

}  // namespace quorvane
