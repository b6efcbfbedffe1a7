#pragma once
// The named-pipe self-test. Blocks its thread for at most about 1.55 s.

#include <atomic>
#include <cstdint>
#include <memory>

#include "pipe_probe/probe_result.h"

namespace quorvane {

class ProbePlatform;

// Set while a probe worker runs; only one probe runs at a time.
extern std::atomic<bool> PROBE_RUNNING;
// Numbers the probe pipes of this process, from 0; never reset.
extern std::atomic<std::uint64_t> PROBE_SEQUENCE;

// Callable from any thread; every failure is reported in the record.
ProbeResult run_probe();
// The same on another platform, for tests that stand in for parts of the system.
ProbeResult run_probe(std::shared_ptr<ProbePlatform> platform);

}  // namespace quorvane
