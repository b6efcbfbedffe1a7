#pragma once
// The routes' view of the launcher and the pipe probe, as the service wires them.

#include "service/hub/hub_backend.h"

namespace quorvane {

class ServiceBackend final : public HubBackend {
 public:
  std::string start_core(const StartParams& params) override;
  std::string stop_core() override;
  ProbeResult run_probe() override;
};

}  // namespace quorvane
