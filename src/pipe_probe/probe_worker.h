#pragma once
// The probe's worker: creates the pipe, hands it to the echo thread, sends the payload as a
// client and compares the echo, recording how far it got in the shared record.

#include <memory>
#include <mutex>
#include <string>

#include "pipe_probe/probe_platform.h"
#include "pipe_probe/probe_result.h"

namespace quorvane {

// The record shared by run_probe and its worker; either side may outlive the other.
class ProbeCell {
 public:
  explicit ProbeCell(ProbeResult fresh) : record_(std::move(fresh)) {}

  template <class Change>
  void update(Change&& change) {
    std::lock_guard lock(mutex_);
    change(record_);
  }

  ProbeResult snapshot() {
    std::lock_guard lock(mutex_);
    return record_;
  }

 private:
  std::mutex mutex_;
  ProbeResult record_;
};

// Thread body. Clears PROBE_RUNNING when it ends, whichever way it ends.
void probe_worker(std::string pipe_path, std::shared_ptr<ProbeCell> cell,
                  std::shared_ptr<ProbePlatform> platform);

}  // namespace quorvane
