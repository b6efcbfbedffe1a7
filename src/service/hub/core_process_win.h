#pragma once
// The record of a launched core process.

#include "common/unique_handle_win.h"

namespace quorvane {

// Owns the handles of the core process and its first thread. Dropping the record closes them;
// it does not end the process.
struct CoreProcess {
  UniqueHandle process_handle;
  UniqueHandle thread_handle;
};

// Terminates the process with exit code 1 and waits, without a time limit, until it has ended.
// Failures are ignored: a process that ended by itself cannot be terminated, and its wait
// returns at once.
void end_core_process(const CoreProcess& core);

}  // namespace quorvane
