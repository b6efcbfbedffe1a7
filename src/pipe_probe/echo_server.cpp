#include "pipe_probe/echo_server.h"

#include <chrono>
#include <thread>
#include <vector>

#include "pipe_probe/frame.h"
#include "pipe_probe/probe_constants.h"

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Polls the non-blocking server until a client is connected or the window has passed.
IoStatus accept_client(PipeServer& server, Clock::time_point deadline) {
  for (;;) {
    const Result<AcceptState> state = server.try_accept();
    if (!state) return IoFailure{describe(state.error())};
    switch (state.value()) {
      case AcceptState::connected:
        return std::nullopt;
      case AcceptState::client_gone:
        // The instance only listens again once the departed client is dropped.
        if (const Status dropped = server.disconnect(); !dropped) {
          return IoFailure{describe(dropped.error())};
        }
        // Clients that come and go without end must not keep the echo polling past its window.
        if (Clock::now() >= deadline) return IoFailure{std::string(ACCEPT_TIMEOUT_TEXT)};
        break;
      case AcceptState::listening:
        if (Clock::now() >= deadline) return IoFailure{std::string(ACCEPT_TIMEOUT_TEXT)};
        std::this_thread::sleep_for(std::chrono::milliseconds(POLL_INTERVAL_MS));
        break;
    }
  }
}

}  // namespace

IoStatus probe_echo_server(std::unique_ptr<PipeServer> server) {
  const Clock::time_point started = Clock::now();
  // Whoever connected, the stream is given up once a probe's client could no longer use it.
  server->set_stream_deadline(started +
                              std::chrono::milliseconds(ACCEPT_WINDOW_MS + STREAM_GRACE_MS));
  if (auto failure =
          accept_client(*server, started + std::chrono::milliseconds(ACCEPT_WINDOW_MS))) {
    return failure;
  }
  std::vector<std::uint8_t> message;
  if (auto failure = read_frame(*server, message)) return failure;
  return write_frame(*server, message);
}

}  // namespace quorvane
