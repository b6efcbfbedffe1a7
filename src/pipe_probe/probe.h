#pragma once
// The named-pipe self-test. Blocks its thread for at most about 1.55 s.

#include "pipe_probe/probe_result.h"

namespace quorvane {

ProbeResult run_probe();

}  // namespace quorvane
