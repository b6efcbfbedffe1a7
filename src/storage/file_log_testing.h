#pragma once
// For tests only: the process-wide log file slot outlives every test in a program.

namespace quorvane {

// Closes the held helper.log; the next file_log opens it again from the current environment.
void close_log_file_slot_for_testing();

}  // namespace quorvane
