#pragma once
// The probe's own threads: started with a result instead of an exception, polled for their
// end, and released (not ended) when their owner drops them without joining.

#include <functional>
#include <memory>

#include "common/result.h"

namespace quorvane {

class ProbeThread {
 public:
  // Dropping a thread that still runs lets it run on and end by itself.
  virtual ~ProbeThread() = default;
  virtual bool finished() = 0;
  virtual void join() = 0;
};

// An exception that escapes `body` ends only that thread.
Result<std::unique_ptr<ProbeThread>> start_probe_thread(std::function<void()> body);

}  // namespace quorvane
