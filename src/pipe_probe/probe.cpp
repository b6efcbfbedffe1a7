#include "pipe_probe/probe.h"

#include <chrono>
#include <thread>

#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe_constants.h"
#include "pipe_probe/probe_platform.h"
#include "pipe_probe/probe_worker.h"

namespace quorvane {

std::atomic<bool> PROBE_RUNNING{false};
std::atomic<std::uint64_t> PROBE_SEQUENCE{0};

namespace {

using Clock = std::chrono::steady_clock;

// A started worker clears PROBE_RUNNING when it ends. Until one has started, the caller owns
// the turn and gives it back on every way out, so a worker that never ran (or an exception
// before it) cannot leave every later probe "busy".
class ProbeTurn {
 public:
  ProbeTurn() = default;
  ProbeTurn(const ProbeTurn&) = delete;
  ProbeTurn& operator=(const ProbeTurn&) = delete;
  ~ProbeTurn() {
    if (!handed_to_worker_) PROBE_RUNNING.store(false);
  }
  void hand_to_worker() { handed_to_worker_ = true; }

 private:
  bool handed_to_worker_ = false;
};

ProbeResult worker_not_started(ProbeResult fresh, OsError error) {
  fresh.set_error("worker", "probe worker start error: " + describe(error));
  return fresh;
}

ProbeResult budget_exceeded(ProbeCell& cell) {
  ProbeResult copy = cell.snapshot();
  copy.timed_out = true;
  copy.set_error("timeout", "probe exceeded " + std::to_string(PROBE_BUDGET_MS) + "ms budget");
  return copy;
}

}  // namespace

ProbeResult run_probe() { return run_probe(default_probe_platform()); }

ProbeResult run_probe(std::shared_ptr<ProbePlatform> platform) {
  bool idle = false;
  if (!PROBE_RUNNING.compare_exchange_strong(idle, true)) return busy_result();
  ProbeTurn turn;

  const std::uint64_t sequence = PROBE_SEQUENCE.fetch_add(1);
  ProbeResult fresh;
  fresh.pipe_name = probe_pipe_path(platform->process_id(), sequence);
  const auto cell = std::make_shared<ProbeCell>(fresh);

  Result<std::unique_ptr<ProbeThread>> started = platform->start_thread(
      [path = fresh.pipe_name, cell, platform] { probe_worker(path, cell, platform); });
  if (!started) return worker_not_started(std::move(fresh), started.error());
  turn.hand_to_worker();
  std::unique_ptr<ProbeThread> worker = std::move(started).value();

  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(PROBE_BUDGET_MS);
  while (!worker->finished()) {
    // Dropping the worker below releases it: it ends by itself and clears PROBE_RUNNING then.
    if (Clock::now() >= deadline) return budget_exceeded(*cell);
    std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
  }
  worker->join();
  return cell->snapshot();
}

}  // namespace quorvane
