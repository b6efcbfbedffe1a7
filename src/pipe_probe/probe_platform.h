#pragma once
// What the probe asks of the system: a pipe server, a client for it, threads and the process
// id. Tests stand in for any of them to provoke each failure.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/result.h"
#include "pipe_probe/pipe_stream.h"
#include "pipe_probe/probe_thread.h"

namespace quorvane {

// A point on the monotonic clock by which a blocking pipe operation has to be done.
using Deadline = std::chrono::steady_clock::time_point;

enum class AcceptState {
  connected,    // a client is connected; the stream now blocks
  listening,    // no client yet
  client_gone,  // a client connected and left again before it was accepted
};

// The first and only instance of the probe's pipe. Once a client is connected, its reads
// and writes reach that client.
class PipeServer : public PipeStream {
 public:
  // Makes accepting poll instead of wait.
  virtual Status set_nonblocking() = 0;
  virtual Result<AcceptState> try_accept() = 0;
  // Drops a client that has already left; "not connected" counts as done.
  virtual Status disconnect() = 0;
  // Reads and writes of the connection that are not done by `deadline` are cancelled and fail
  // with ERROR_TIMEOUT. Without one they wait as long as the client lets them.
  virtual void set_stream_deadline(Deadline deadline) = 0;
};

class ProbePlatform {
 public:
  virtual ~ProbePlatform() = default;
  virtual std::uint32_t process_id() = 0;
  // Fails when a pipe of this name already exists.
  virtual Result<std::unique_ptr<PipeServer>> create_server(const std::string& path) = 0;
  // Waits for a free instance when every instance is busy, until `deadline` at most; the
  // client's reads and writes end at `deadline` too (ERROR_TIMEOUT).
  virtual Result<std::unique_ptr<PipeStream>> open_client(const std::string& path,
                                                          Deadline deadline) = 0;
  virtual Result<std::unique_ptr<ProbeThread>> start_thread(std::function<void()> body) = 0;
};

// The real one; it lives as long as the process.
std::shared_ptr<ProbePlatform> default_probe_platform();

}  // namespace quorvane
