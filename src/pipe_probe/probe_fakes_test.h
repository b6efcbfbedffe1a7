#pragma once
// Stand-ins for the system parts of the probe, for tests: an in-memory pipe, a scripted
// stream, a scripted pipe server and a platform that hands them out.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "pipe_probe/probe.h"
#include "pipe_probe/probe_constants.h"
#include "pipe_probe/probe_platform.h"

namespace quorvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes framed(std::uint32_t length, Bytes message) {
  Bytes out{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
            static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

inline Bytes framed(Bytes message) {
  const auto length = static_cast<std::uint32_t>(message.size());
  return framed(length, std::move(message));
}

// Blocks its waiters until opened; stays open.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Waits, without a time limit, for something another thread does.
template <class Condition>
void wait_until(Condition condition) {
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Far beyond every bound the probe sets itself: waiting this long only tells an end from no end.
inline constexpr std::chrono::seconds LIVENESS_LIMIT{10};

// Runs `body` on a thread of its own. The future does not wait for the thread when it is
// destroyed, so a test can give up on a body that never ends; the body owns what it uses.
template <class Body>
auto on_own_thread(Body body) -> std::future<decltype(body())> {
  std::packaged_task<decltype(body())()> task(std::move(body));
  std::future<decltype(body())> done = task.get_future();
  std::thread(std::move(task)).detach();
  return done;
}

// Every probe worker ends by itself once its gates are open. One that has not after a minute
// never will: the flag is cleared so that the remaining tests still run.
inline bool wait_until_no_probe_runs() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (PROBE_RUNNING.load()) {
    if (std::chrono::steady_clock::now() > give_up) {
      PROBE_RUNNING.store(false);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// One direction of an in-memory pipe.
struct MemoryChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::uint8_t> bytes;
  bool writer_closed = false;
  bool reader_closed = false;
};

// One end of an in-memory pipe; closing it ends the other end's stream.
class MemoryEnd final : public PipeStream {
 public:
  MemoryEnd(std::shared_ptr<MemoryChannel> in, std::shared_ptr<MemoryChannel> out)
      : in_(std::move(in)), out_(std::move(out)) {}
  ~MemoryEnd() override {
    close(*out_, &MemoryChannel::writer_closed);
    close(*in_, &MemoryChannel::reader_closed);
  }

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    std::unique_lock lock(in_->mutex);
    in_->changed.wait(lock, [&] { return !in_->bytes.empty() || in_->writer_closed; });
    std::size_t count = 0;
    for (; count < buffer.size() && !in_->bytes.empty(); ++count) {
      buffer[count] = in_->bytes.front();
      in_->bytes.pop_front();
    }
    return count;
  }

  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(out_->mutex);
    if (out_->reader_closed) return OsError{232};  // ERROR_NO_DATA: the pipe is being closed
    out_->bytes.insert(out_->bytes.end(), bytes.begin(), bytes.end());
    out_->changed.notify_all();
    return bytes.size();
  }

 private:
  static void close(MemoryChannel& channel, bool MemoryChannel::*side) {
    std::lock_guard lock(channel.mutex);
    channel.*side = true;
    channel.changed.notify_all();
  }

  std::shared_ptr<MemoryChannel> in_;
  std::shared_ptr<MemoryChannel> out_;
};

inline std::pair<std::unique_ptr<PipeStream>, std::unique_ptr<PipeStream>> memory_pipe() {
  auto forth = std::make_shared<MemoryChannel>();
  auto back = std::make_shared<MemoryChannel>();
  return {std::make_unique<MemoryEnd>(back, forth), std::make_unique<MemoryEnd>(forth, back)};
}

// What a ScriptedStream delivers and what it was given; shared with the test, which outlives
// the stream.
struct StreamScript {
  Bytes incoming;                     // delivered by reads, then the end of the stream...
  std::optional<OsError> read_error;  // ...or this error instead of the end
  std::size_t read_chunk = std::numeric_limits<std::size_t>::max();
  std::optional<OsError> write_error;
  bool writes_take_nothing = false;
  std::shared_ptr<Gate> read_gate;  // reads wait here first, when set

  std::mutex mutex;
  Bytes written;
  std::size_t read_position = 0;
};

class ScriptedStream final : public PipeStream {
 public:
  explicit ScriptedStream(std::shared_ptr<StreamScript> script) : script_(std::move(script)) {}

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    if (script_->read_gate) script_->read_gate->wait();
    std::lock_guard lock(script_->mutex);
    const std::size_t left = script_->incoming.size() - script_->read_position;
    if (left == 0 && script_->read_error) return *script_->read_error;
    const std::size_t count = std::min({left, buffer.size(), script_->read_chunk});
    std::copy_n(script_->incoming.begin() + script_->read_position, count, buffer.begin());
    script_->read_position += count;
    return count;
  }

  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(script_->mutex);
    if (script_->write_error) return *script_->write_error;
    if (script_->writes_take_nothing) return std::size_t{0};
    script_->written.insert(script_->written.end(), bytes.begin(), bytes.end());
    return bytes.size();
  }

 private:
  std::shared_ptr<StreamScript> script_;
};

// How a FakeServer behaves and what happened to it.
struct ServerScript {
  Status nonblocking = success();
  std::deque<Result<AcceptState>> accepts;  // then `then` for ever
  // Answered no faster than once a millisecond, so that an endless script does not spin.
  AcceptState then = AcceptState::connected;
  std::shared_ptr<Gate> accept_gate;  // accepts wait here first, when set
  Status disconnect_status = success();

  std::atomic<int> accept_calls{0};
  std::atomic<int> disconnect_calls{0};
  std::atomic<bool> closed{false};
  // Written by the thread that owns the server; read once that thread has been joined.
  std::optional<Deadline> stream_deadline;
  int reads_and_writes_without_deadline = 0;
};

// A pipe server whose connection is the given stream.
class FakeServer final : public PipeServer {
 public:
  FakeServer(std::shared_ptr<ServerScript> script, std::unique_ptr<PipeStream> connection)
      : script_(std::move(script)), connection_(std::move(connection)) {}
  ~FakeServer() override { script_->closed = true; }

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    if (!script_->stream_deadline) ++script_->reads_and_writes_without_deadline;
    return connection_->read_some(buffer);
  }
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    if (!script_->stream_deadline) ++script_->reads_and_writes_without_deadline;
    return connection_->write_some(bytes);
  }
  Status set_nonblocking() override { return script_->nonblocking; }
  Result<AcceptState> try_accept() override {
    if (script_->accept_gate) script_->accept_gate->wait();
    ++script_->accept_calls;
    if (script_->accepts.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return script_->then;
    }
    Result<AcceptState> next = script_->accepts.front();
    script_->accepts.pop_front();
    return next;
  }
  Status disconnect() override {
    ++script_->disconnect_calls;
    return script_->disconnect_status;
  }
  void set_stream_deadline(Deadline deadline) override { script_->stream_deadline = deadline; }

 private:
  std::shared_ptr<ServerScript> script_;
  std::unique_ptr<PipeStream> connection_;
};

// By default a working pipe: the server and the client are the two ends of a memory pipe,
// and threads are real probe threads.
class FakePlatform final : public ProbePlatform {
 public:
  std::uint32_t pid = 4242;
  std::shared_ptr<ServerScript> server = std::make_shared<ServerScript>();
  std::optional<OsError> create_error;
  bool create_throws = false;
  // When set, the client is this stream and the server's connection only ends.
  std::shared_ptr<StreamScript> client_script;
  std::optional<OsError> open_error;
  int failing_thread_start = 0;  // 1: the worker's, 2: the echo's
  OsError thread_error{8};       // ERROR_NOT_ENOUGH_MEMORY

  std::atomic<int> pid_queries{0};
  std::atomic<int> servers_created{0};
  std::atomic<int> clients_opened{0};
  std::atomic<int> threads_started{0};
  // The deadline the last client was opened with; read once the probe has ended.
  std::optional<Deadline> client_deadline;

  std::uint32_t process_id() override {
    ++pid_queries;
    return pid;
  }

  Result<std::unique_ptr<PipeServer>> create_server(const std::string& path) override {
    if (create_throws) throw std::runtime_error("stand-in failure");
    if (create_error) return *create_error;
    ++servers_created;
    auto [server_end, client_end] = memory_pipe();
    std::lock_guard lock(mutex_);
    server_path_ = path;
    parked_client_ = std::move(client_end);
    return std::unique_ptr<PipeServer>(std::make_unique<FakeServer>(server, std::move(server_end)));
  }

  Result<std::unique_ptr<PipeStream>> open_client(const std::string& path,
                                                  Deadline deadline) override {
    ++clients_opened;
    client_deadline = deadline;
    if (open_error) return *open_error;
    std::lock_guard lock(mutex_);
    std::unique_ptr<PipeStream> client = std::move(parked_client_);
    if (path != server_path_ || !client) return OsError{2};  // ERROR_FILE_NOT_FOUND
    if (client_script)
      return std::unique_ptr<PipeStream>(std::make_unique<ScriptedStream>(client_script));
    return client;
  }

  Result<std::unique_ptr<ProbeThread>> start_thread(std::function<void()> body) override {
    if (++threads_started == failing_thread_start) return thread_error;
    return start_probe_thread(std::move(body));
  }

 private:
  std::mutex mutex_;
  std::string server_path_;
  std::unique_ptr<PipeStream> parked_client_;
};

}  // namespace quorvane::testing
