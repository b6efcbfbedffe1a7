/*
 * Tests the pipe probe on real Windows named pipes. SeamPlatform forwards every call to the
 * default platform unless a test sets `create_server_step` or `open_client_step`, so a test can
 * fail or stall one step while the rest stays real. CorruptingServer wraps a real server to spoil
 * one echo. `echo_against` drives `probe_echo_server` directly with a client that misbehaves. The
 * fixture's TearDown waits until no probe runs, so a worker left running fails the test that left
 * it, not the next one.
 */
#include "pipe_probe/probe.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "pipe_probe/echo_server.h"
#include "pipe_probe/frame.h"
#include "pipe_probe/named_pipe_win.h"
#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;
using testing::Gate;

// Only Wine's ntdll exports `wine_get_version`, so finding it means the tests run under Wine.
bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The real platform, with single steps replaced where a test needs them.
class SeamPlatform final : public ProbePlatform {
 public:
  // Left empty, each step falls through to the real platform; a set step replaces that one call
  // only.
  std::function<Result<std::unique_ptr<PipeServer>>(const std::string&)> create_server_step;
  std::function<Result<std::unique_ptr<PipeStream>>(const std::string&, Deadline)> open_client_step;

  std::uint32_t process_id() override { return real_->process_id(); }
  Result<std::unique_ptr<PipeServer>> create_server(const std::string& path) override {
    return create_server_step ? create_server_step(path) : real_->create_server(path);
  }
  Result<std::unique_ptr<PipeStream>> open_client(const std::string& path,
                                                  Deadline deadline) override {
    return open_client_step ? open_client_step(path, deadline) : real_->open_client(path, deadline);
  }
  Result<std::unique_ptr<ProbeThread>> start_thread(std::function<void()> body) override {
    return real_->start_thread(std::move(body));
  }

 private:
  std::shared_ptr<ProbePlatform> real_ = default_probe_platform();
};

// A real pipe server whose writes of exactly `length` bytes arrive with their first byte
// changed: an echo that gets the payload wrong.
class CorruptingServer final : public PipeServer {
 public:
  // Only writes whose size equals `length` are altered; writes of any other size pass through
  // unchanged.
  CorruptingServer(std::unique_ptr<PipeServer> real, std::size_t length)
      : real_(std::move(real)), length_(length) {}
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    return real_->read_some(buffer);
  }
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() != length_) return real_->write_some(bytes);
    std::vector<std::uint8_t> changed(bytes.begin(), bytes.end());
    // Flipping bit 0x20 changes the first byte, e.g. 0x41 becomes 0x61, so the echo no longer
    // equals what was sent.
    changed[0] ^= 0x20;
    return real_->write_some(changed);
  }
  Status set_nonblocking() override { return real_->set_nonblocking(); }
  Result<AcceptState> try_accept() override { return real_->try_accept(); }
  Status disconnect() override { return real_->disconnect(); }
  void set_stream_deadline(Deadline deadline) override { real_->set_stream_deadline(deadline); }

 private:
  std::unique_ptr<PipeServer> real_;
  std::size_t length_;
};

class WindowsProbeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A worker still running here means some probe's turn never ended.
    EXPECT_TRUE(testing::wait_until_no_probe_runs()) << "a probe worker never ended";
  }

  std::shared_ptr<SeamPlatform> platform = std::make_shared<SeamPlatform>();
};

// Only the four success flags and the pipe name are set; every other field keeps its default.
ProbeResult successful(std::uint64_t sequence) {
  ProbeResult expected;
  expected.ok = expected.listener_ok = expected.client_connect_ok = expected.roundtrip_ok = true;
  expected.pipe_name = probe_pipe_path(GetCurrentProcessId(), sequence);
  return expected;
}

// The first probe takes the number read just before it, and the next probe takes that number plus
// one.
TEST_F(WindowsProbeTest, ProbesARealPipeAndNumbersEachProbe) {
  const std::uint64_t sequence = PROBE_SEQUENCE.load();
  const ProbeResult first = run_probe();
  EXPECT_EQ(first, successful(sequence));
  EXPECT_EQ(run_probe(), successful(sequence + 1));
  EXPECT_FALSE(PROBE_RUNNING);

  // In JSON each backslash of the pipe path is doubled, so the path's leading `\\.\pipe\` appears
  // with twice as many backslashes.
  const std::string path_json = R"(\\\\.\\pipe\\QuorvanePipeProbe_)" +
                                std::to_string(GetCurrentProcessId()) + "_" +
                                std::to_string(sequence);
  EXPECT_EQ(to_json(first),
            R"({"ok":true,"listener_ok":true,"client_connect_ok":true,"roundtrip_ok":true,)"
            R"("timed_out":false,"error_layer":null,"error":null,"pipe_name":")" +
                path_json + R"("})");
}

TEST_F(WindowsProbeTest, BusyWhileOneRunsWhichStillSucceeds) {
  Gate client_held;
  std::atomic<bool> client_reached{false};
  // The first probe stops at its client open until the gate opens, which keeps its turn busy while
  // the second probe is tried.
  platform->open_client_step = [&](const std::string& path, Deadline deadline) {
    client_reached = true;
    client_held.wait();
    return default_probe_platform()->open_client(path, deadline);
  };
  auto running = std::async(std::launch::async, [this] { return run_probe(platform); });
  // Waiting for the step to be reached ensures the first probe is already inside its worker before
  // the second starts.
  testing::wait_until([&] { return client_reached.load(); });

  // The first probe has already taken its number, so it holds `next - 1`. The busy probe takes no
  // number, which is why the probe after it gets `next`.
  const std::uint64_t next = PROBE_SEQUENCE.load();
  const ProbeResult busy = run_probe();
  client_held.open();
  EXPECT_EQ(
      to_json(busy),
      R"({"ok":false,"listener_ok":false,"client_connect_ok":false,"roundtrip_ok":false,)"
      R"("timed_out":false,"error_layer":"busy","error":"another pipe probe is still running",)"
      R"("pipe_name":""})");
  EXPECT_EQ(running.get(), successful(next - 1));
  EXPECT_EQ(run_probe(), successful(next));
}

TEST_F(WindowsProbeTest, ListenerCreateErrorIsReported) {
  platform->create_server_step = [](const std::string&) -> Result<std::unique_ptr<PipeServer>> {
    return OsError{ERROR_ACCESS_DENIED};
  };
  const ProbeResult result = run_probe(platform);
  EXPECT_EQ(result.error_layer, "listener");
  // The message is the fixed prefix followed by the OS error's description.
  EXPECT_EQ(result.error, "listener create error: " + describe(OsError{ERROR_ACCESS_DENIED}));
  EXPECT_FALSE(result.listener_ok);
  EXPECT_FALSE(result.client_connect_ok);
  EXPECT_FALSE(result.timed_out);
}

TEST_F(WindowsProbeTest, APipeNameOwnedElsewhereCannotBeListenedOn) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE, so the probe's server would "
                    "be created beside the one that owns the name";
  }
  // The instance this test holds counts as the owner: the probe asks for the first instance.
  const std::string next_path = probe_pipe_path(GetCurrentProcessId(), PROBE_SEQUENCE.load());
  // Creating the next probe's pipe first leaves the probe a name that already has an instance.
  Result<std::unique_ptr<PipeServer>> owner = create_pipe_server(next_path);
  ASSERT_TRUE(owner.ok()) << describe(owner.error());

  const ProbeResult result = run_probe();
  EXPECT_EQ(result.pipe_name, next_path);
  EXPECT_EQ(result.error_layer, "listener");
  // Only the prefix is checked, because the rest of the message is the platform's error
  // description.
  EXPECT_EQ(result.error.value_or("").rfind("listener create error: ", 0), 0u) << *result.error;
  EXPECT_FALSE(result.listener_ok);
}

TEST_F(WindowsProbeTest, ConnectErrorComesAfterTheEchoGaveUpAndHidesItsTimeout) {
  platform->open_client_step = [](const std::string&,
                                  Deadline) -> Result<std::unique_ptr<PipeStream>> {
    // The probe's client never connects, so the echo waits out its accept window before the worker
    // joins it.
    return OsError{ERROR_FILE_NOT_FOUND};
  };
  const ProbeResult result = run_probe(platform);

  ProbeResult expected;
  expected.listener_ok = true;
  expected.pipe_name = result.pipe_name;
  expected.set_error("connect", "client connect error: " + describe(OsError{ERROR_FILE_NOT_FOUND}));
  EXPECT_EQ(result, expected);
  // The echo's accept timeout stays out of the record; only the connect error shows.
  EXPECT_EQ(to_json(result).find("accept timeout"), std::string::npos);
}

TEST_F(WindowsProbeTest, AWrongEchoThroughARealPipeIsAPayloadMismatch) {
  platform->create_server_step =
      [](const std::string& path) -> Result<std::unique_ptr<PipeServer>> {
    Result<std::unique_ptr<PipeServer>> real = create_pipe_server(path);
    if (!real) return real.error();
    // The size passed is the payload's, so only the echo of the payload is spoiled.
    return std::unique_ptr<PipeServer>(
        std::make_unique<CorruptingServer>(std::move(real).value(), PROBE_PAYLOAD.size()));
  };
  const ProbeResult result = run_probe(platform);

  ProbeResult expected;
  expected.listener_ok = expected.client_connect_ok = true;
  expected.pipe_name = result.pipe_name;
  // Flags up to the client connect stay true; the mismatch is recorded as a roundtrip failure.
  expected.set_error("roundtrip", "payload mismatch");
  EXPECT_EQ(result, expected);
}

TEST_F(WindowsProbeTest, AClientThatTakesThePipeFirstDoesNotKeepProbesBusy) {
  // Stands in for another program that opens the predictable name just before the probe's
  // client does, never sends and never lets go (here: until the test has seen the worker end).
  auto squatter = std::make_shared<std::unique_ptr<PipeStream>>();
  platform->open_client_step = [squatter](const std::string& path, Deadline deadline) {
    // `Deadline::max()` lets this first client wait without limit; it connects before the probe's
    // own client tries.
    Result<std::unique_ptr<PipeStream>> taken = open_pipe_client(path, Deadline::max());
    EXPECT_TRUE(taken.ok()) << describe(taken.error());
    if (taken) *squatter = std::move(taken).value();
    // The probe's own open comes second, and the test expects it not to connect.
    return open_pipe_client(path, deadline);
  };
  const std::uint64_t sequence = PROBE_SEQUENCE.load();
  const ProbeResult result = run_probe(platform);
  EXPECT_FALSE(result.ok) << to_json(result);
  EXPECT_TRUE(result.listener_ok) << to_json(result);
  EXPECT_FALSE(result.client_connect_ok) << to_json(result);

  // The squatter still holds its connection while this waits, so the worker's end cannot depend on
  // the squatter letting go.
  const auto give_up = std::chrono::steady_clock::now() + testing::LIVENESS_LIMIT;
  testing::wait_until(
      [&] { return !PROBE_RUNNING.load() || std::chrono::steady_clock::now() > give_up; });
  ASSERT_FALSE(PROBE_RUNNING) << "the worker is still held by the client that took the pipe";
  ASSERT_NE(*squatter, nullptr);
  // Releasing the squatter frees the name's pipe, and the next probe, numbered one higher, must
  // then succeed.
  squatter->reset();
  EXPECT_EQ(run_probe(), successful(sequence + 1));
}

// The echo on a real pipe whose client connected before the echo started and then does only
// `client_acts`.
IoStatus echo_against(const std::function<void(PipeStream&)>& client_acts) {
  // Each call gets its own pipe name from the process id and the counter, so cases never share a
  // pipe.
  static std::atomic<int> counter{0};
  const std::string path = "\\\\.\\pipe\\QuorvaneEchoTest_" +
                           std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
  Result<std::unique_ptr<PipeServer>> server = create_pipe_server(path);
  if (!server) return IoFailure{"server: " + describe(server.error())};
  if (const Status nonblocking = server.value()->set_nonblocking(); !nonblocking) {
    return IoFailure{"set_nonblocking: " + describe(nonblocking.error())};
  }
  // Should the echo never answer, the client's own writes still end.
  Result<std::unique_ptr<PipeStream>> client =
      open_pipe_client(path, std::chrono::steady_clock::now() + testing::LIVENESS_LIMIT);
  if (!client) return IoFailure{"client: " + describe(client.error())};

  // The echo runs on its own thread because `probe_echo_server` returns only when it ends.
  auto echo = testing::on_own_thread([owned = std::move(server).value()]() mutable {
    return probe_echo_server(std::move(owned));
  });
  client_acts(*client.value());
  // An echo not done within the liveness limit counts as held by its client, and that becomes the
  // returned failure.
  if (echo.wait_for(testing::LIVENESS_LIMIT) != std::future_status::ready) {
    return IoFailure{"the echo thread is still held by its client"};
  }
  return echo.get();
}

TEST(WindowsEchoServer, AClientThatStopsSendingOrReadingDoesNotHoldIt) {
  struct Case {
    const char* name;
    std::function<void(PipeStream&)> client_acts;
  } cases[] = {
      {"connects and sends nothing", [](PipeStream&) {}},
      {"sends half a frame",
       [](PipeStream& client) {
         EXPECT_EQ(write_all(client, testing::framed(21, testing::bytes_of("KORV"))), std::nullopt);
       }},
      {"sends a frame larger than the pipe holds and never reads the echo",
       [](PipeStream& client) { EXPECT_EQ(write_frame(client, Bytes(4000, 0x5a)), std::nullopt); }},
  };
  // Each case must end the echo with a failure rather than hang. `ASSERT_TRUE` stops the loop at
  // the first case whose echo reports no failure.
  for (const auto& c : cases) {
    const IoStatus outcome = echo_against(c.client_acts);
    ASSERT_TRUE(outcome.has_value()) << c.name;
    // All three cases must end with the description of a Windows timeout, whether the client stops
    // sending or stops reading.
    EXPECT_EQ(outcome->message, describe(OsError{ERROR_TIMEOUT})) << c.name;
  }
}

}  // namespace
}  // namespace quorvane
