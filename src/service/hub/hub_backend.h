#pragma once
// What the routes need beyond the log ring: the launcher and the pipe probe. The service wires
// the real ones; tests and benchmarks substitute their own.

#include <string>

#include "pipe_probe/probe_result.h"
#include "service/hub/start_params.h"

namespace quorvane {

class HubBackend {
 public:
  virtual ~HubBackend() = default;
  virtual std::string start_core(const StartParams& params) = 0;
  virtual std::string stop_core() = 0;
  virtual ProbeResult run_probe() = 0;  // blocking; run on the blocking pool
};

}  // namespace quorvane
