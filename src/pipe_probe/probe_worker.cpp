#include "pipe_probe/probe_worker.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "pipe_probe/echo_server.h"
#include "pipe_probe/frame.h"
#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe.h"
#include "pipe_probe/probe_constants.h"

namespace quorvane {
namespace {

void record_failure(ProbeCell& cell, const char* layer, std::string message) {
  cell.update([&](ProbeResult& record) { record.set_error(layer, std::move(message)); });
}

Result<std::unique_ptr<ProbeThread>> start_echo_thread(ProbePlatform& platform,
                                                       std::unique_ptr<PipeServer> server) {
  // A thread body must be copyable, so the server travels in a box only the echo opens; if
  // the thread never starts, the box and the server go with the body.
  auto box = std::make_shared<std::unique_ptr<PipeServer>>(std::move(server));
  return platform.start_thread([box] { (void)probe_echo_server(std::move(*box)); });
}

bool is_payload(const std::vector<std::uint8_t>& echo) {
  return std::ranges::equal(echo, PROBE_PAYLOAD, [](std::uint8_t a, char b) {
    return a == static_cast<std::uint8_t>(b);
  });
}

// Sends the payload as one frame and reads one frame back.
IoStatus round_trip(PipeStream& client, std::vector<std::uint8_t>& echo) {
  const std::span payload(reinterpret_cast<const std::uint8_t*>(PROBE_PAYLOAD.data()),
                          PROBE_PAYLOAD.size());
  if (auto failure = write_frame(client, payload)) return failure;
  return read_frame(client, echo);
}

// Runs the client side once the echo thread is serving; waits for the echo before it returns
// and closes the client after that.
void exchange_through(ProbePlatform& platform, const std::string& pipe_path, Deadline deadline,
                      ProbeCell& cell, ProbeThread& echo_thread) {
  Result<std::unique_ptr<PipeStream>> opened = platform.open_client(pipe_path, deadline);
  if (!opened) {
    record_failure(cell, "connect", "client connect error: " + describe(opened.error()));
    echo_thread.join();
    return;
  }
  const std::unique_ptr<PipeStream> client = std::move(opened).value();
  cell.update([](ProbeResult& record) { record.client_connect_ok = true; });

  std::vector<std::uint8_t> echo;
  if (auto failure = round_trip(*client, echo)) {
    record_failure(cell, "roundtrip", "roundtrip io error: " + failure->message);
  } else if (is_payload(echo)) {
    cell.update([](ProbeResult& record) { record.roundtrip_ok = record.ok = true; });
  } else {
    record_failure(cell, "roundtrip", "payload mismatch");
  }
  echo_thread.join();
}

void run_worker_steps(const std::string& pipe_path, Deadline client_deadline, ProbeCell& cell,
                      ProbePlatform& platform) {
  if (auto error = pipe_path_error(pipe_path)) {
    return record_failure(cell, "name", "ns name error: " + *error);
  }
  Result<std::unique_ptr<PipeServer>> created = platform.create_server(pipe_path);
  if (!created) {
    return record_failure(cell, "listener", "listener create error: " + describe(created.error()));
  }
  std::unique_ptr<PipeServer> server = std::move(created).value();
  if (const Status nonblocking = server->set_nonblocking(); !nonblocking) {
    return record_failure(cell, "listener",
                          "set_nonblocking error: " + describe(nonblocking.error()));
  }
  cell.update([](ProbeResult& record) { record.listener_ok = true; });

  Result<std::unique_ptr<ProbeThread>> echo = start_echo_thread(platform, std::move(server));
  if (!echo) {
    return record_failure(cell, "echo", "echo thread start error: " + describe(echo.error()));
  }
  // Returning early below drops the echo thread unjoined: it ends after its accept window.
  const std::unique_ptr<ProbeThread> echo_thread = std::move(echo).value();
  if (auto error = pipe_path_error(pipe_path)) {
    return record_failure(cell, "name", "client ns name error: " + *error);
  }
  exchange_through(platform, pipe_path, client_deadline, cell, *echo_thread);
}

// Every way out of the worker, an exception included, ends the probe's turn.
struct ClearRunningOnExit {
  ~ClearRunningOnExit() { PROBE_RUNNING.store(false); }
};

}  // namespace

void probe_worker(std::string pipe_path, std::shared_ptr<ProbeCell> cell,
                  std::shared_ptr<ProbePlatform> platform) {
  const ClearRunningOnExit finish;
  // The budget runs from about now; past it and the grace, nobody waits for the client's answer.
  const Deadline client_deadline = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(PROBE_BUDGET_MS + STREAM_GRACE_MS);
  run_worker_steps(pipe_path, client_deadline, *cell, *platform);
}

}  // namespace quorvane
