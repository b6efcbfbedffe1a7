#pragma once
// A backend that records what the routes asked of it, for tests and the benchmark.

#include <atomic>
#include <mutex>
#include <vector>

#include "service/hub/hub_backend.h"

namespace quorvane {

class FakeBackend final : public HubBackend {
 public:
  std::string start_reply;  // what start_core answers
  ProbeResult probe_result;
  bool probe_throws = false;

  std::string start_core(const StartParams& params) override {
    std::lock_guard guard(lock_);
    started.push_back(params);
    return start_reply;
  }
  std::string stop_core() override {
    ++stops;
    return {};
  }
  ProbeResult run_probe() override {
    if (probe_throws) throw std::runtime_error("probe thread failed");
    return probe_result;
  }

  std::vector<StartParams> started;
  std::atomic<int> stops{0};

 private:
  std::mutex lock_;
};

}  // namespace quorvane
