/*
 * Implements the hub backend by forwarding each of its three calls unchanged to the free functions
 * of the same names.
 */
#include "service/windows/service_backend_win.h"

#include "pipe_probe/probe.h"
#include "service/hub/launcher.h"

namespace quorvane {

std::string ServiceBackend::start_core(const StartParams& params) {
  return quorvane::start_core(params);
}

std::string ServiceBackend::stop_core() { return quorvane::stop_core(); }

ProbeResult ServiceBackend::run_probe() { return quorvane::run_probe(); }

}  // namespace quorvane
