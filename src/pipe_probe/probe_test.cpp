/*
 * Drives run_probe end to end against FakePlatform, whose server and client are two ends of a
 * memory pipe unless a test scripts them. Each test checks the whole record and what the fake saw:
 * threads started, clients opened, accepts made, server closed. PROBE_RUNNING and PROBE_SEQUENCE
 * are process-wide, so tests read the counter first to predict pipe names. Gates hold a worker
 * mid-probe where a test needs one still running. The fixture opens every gate and waits for the
 * flag to clear after each test.
 */
#include "pipe_probe/probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;
using testing::FakePlatform;
using testing::Gate;
using testing::StreamScript;

// The 21-byte message the probe must see echoed back.
const Bytes PAYLOAD = testing::bytes_of(PROBE_PAYLOAD);

// The probe's flag and counter are process-wide: every test leaves no probe running.
class ProbeTest : public ::testing::Test {
 protected:
  // Gates open before the wait, since a worker blocked on one would keep PROBE_RUNNING set until
  // the one-minute give-up cleared it by force.
  void TearDown() override {
    for (const auto& gate : gates_) gate->open();
    EXPECT_TRUE(testing::wait_until_no_probe_runs()) << "a probe worker never ended";
  }

  // Registering each gate here lets TearDown release it even when the test fails before opening
  // it.
  std::shared_ptr<Gate> gate() { return gates_.emplace_back(std::make_shared<Gate>()); }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();

 private:
  std::vector<std::shared_ptr<Gate>> gates_;
};

// The record a probe starts from: all flags false, no error, only the pipe name. Each test adds
// what it expects to change.
ProbeResult expected_record(std::string pipe_name) {
  ProbeResult expected;
  expected.pipe_name = std::move(pipe_name);
  return expected;
}

TEST_F(ProbeTest, SucceedsThroughAnEchoingPipeAndNumbersEachProbe) {
  // Reading the counter first predicts the names: this probe is numbered sequence and the next one
  // sequence + 1, both under the fake's default pid 4242.
  const std::uint64_t sequence = PROBE_SEQUENCE.load();
  ProbeResult expected = expected_record(probe_pipe_path(4242, sequence));
  expected.ok = expected.listener_ok = expected.client_connect_ok = expected.roundtrip_ok = true;

  EXPECT_EQ(run_probe(platform), expected);
  EXPECT_FALSE(PROBE_RUNNING);
  // closed is set by the FakeServer destructor, so the server was destroyed by the time run_probe
  // returned.
  EXPECT_TRUE(platform->server->closed);

  expected.pipe_name = probe_pipe_path(4242, sequence + 1);
  EXPECT_EQ(run_probe(std::make_shared<FakePlatform>()), expected);
  // Two successful probes consume exactly two numbers.
  EXPECT_EQ(PROBE_SEQUENCE.load(), sequence + 2);
}

TEST_F(ProbeTest, SendsTheFramedPayloadAndJudgesTheEcho) {
  struct Case {
    const char* name;
    Bytes echo;
    bool ok;
  } cases[] = {
      {"exact echo", testing::framed(PAYLOAD), true},
      {"one byte differs",
       [] {
         Bytes changed = PAYLOAD;
         // Index 20 is the payload's last byte, so the echo keeps its length and differs only
         // there.
         changed[20] = '2';
         return testing::framed(changed);
       }(),
       false},
      {"shorter echo", testing::framed(Bytes(PAYLOAD.begin(), PAYLOAD.end() - 1)), false},
      {"longer echo",
       [] {
         Bytes longer = PAYLOAD;
         longer.push_back('!');
         return testing::framed(longer);
       }(),
       false},
      {"empty echo", testing::framed(Bytes{}), false},
  };
  for (const auto& c : cases) {
    auto fake = std::make_shared<FakePlatform>();
    // With client_script set, the client becomes a ScriptedStream. Its writes are recorded, and
    // its reads deliver c.echo and then the end of the stream.
    fake->client_script = std::make_shared<StreamScript>();
    fake->client_script->incoming = c.echo;
    const ProbeResult result = run_probe(fake);

    // The first four bytes are the little-endian length 0x15 = 21, the payload's size. The frame
    // is the same whatever the echo turns out to be.
    EXPECT_EQ(fake->client_script->written,
              (Bytes{0x15, 0x00, 0x00, 0x00, 'K', 'O', 'R', 'V', 'E', 'S', 'T', '-', 'P',
                     'I',  'P',  'E',  '-',  'P', 'R', 'O', 'B', 'E', '-', 'v', '1'}))
        << c.name;
    EXPECT_TRUE(result.listener_ok) << c.name;
    EXPECT_TRUE(result.client_connect_ok) << c.name;
    EXPECT_EQ(result.ok, c.ok) << c.name;
    EXPECT_EQ(result.roundtrip_ok, c.ok) << c.name;
    EXPECT_FALSE(result.timed_out) << c.name;
    if (c.ok) {
      EXPECT_EQ(result.error_layer, std::nullopt) << c.name;
      EXPECT_EQ(result.error, std::nullopt) << c.name;
    } else {
      // Any mismatch, in length or in content, is reported with the same layer and message.
      EXPECT_EQ(result.error_layer, "roundtrip") << c.name;
      EXPECT_EQ(result.error, "payload mismatch") << c.name;
    }
  }
}

TEST_F(ProbeTest, ReportsStreamFailuresAsRoundtripIoErrors) {
  struct Case {
    const char* name;
    Bytes echo;
    std::optional<OsError> read_error;
    std::optional<OsError> write_error;
    bool writes_take_nothing;
    std::string error;
  } cases[] = {
      {"no echo",
       {},
       std::nullopt,
       std::nullopt,
       false,
       "roundtrip io error: failed to fill whole buffer"},
      {"echo cut short", testing::framed(21, Bytes(PAYLOAD.begin(), PAYLOAD.begin() + 10)),
       std::nullopt, std::nullopt, false, "roundtrip io error: failed to fill whole buffer"},
      {"read fails",
       {0x15, 0x00},
       OsError{109},
       std::nullopt,
       false,
       "roundtrip io error: " + describe(OsError{109})},
      {"write fails",
       {},
       std::nullopt,
       OsError{232},
       false,
       "roundtrip io error: " + describe(OsError{232})},
      {"write takes nothing",
       {},
       std::nullopt,
       std::nullopt,
       true,
       "roundtrip io error: failed to write whole buffer"},
  };
  // In these cases, "no echo" ends the stream at once, and the cut-short echo announces 21 bytes
  // but holds only 10. The failing read first delivers two header bytes. A write that takes
  // nothing makes write_all report a short write.
  for (const auto& c : cases) {
    auto fake = std::make_shared<FakePlatform>();
    fake->client_script = std::make_shared<StreamScript>();
    fake->client_script->incoming = c.echo;
    fake->client_script->read_error = c.read_error;
    fake->client_script->write_error = c.write_error;
    fake->client_script->writes_take_nothing = c.writes_take_nothing;
    const ProbeResult result = run_probe(fake);

    ProbeResult expected = expected_record(result.pipe_name);
    expected.listener_ok = expected.client_connect_ok = true;
    // Only the error differs between cases; the listener and connect steps succeeded in each.
    expected.set_error("roundtrip", c.error);
    EXPECT_EQ(result, expected) << c.name;
  }
}

TEST_F(ProbeTest, TheClientWaitsNoLongerThanTheBudgetAndAGrace) {
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(run_probe(platform).ok);
  const auto after = std::chrono::steady_clock::now();

  // open_client records the deadline before anything can fail, so a successful probe still leaves
  // it set.
  ASSERT_TRUE(platform->client_deadline.has_value());
  // Counted from the worker's start, which lies between the two clock readings.
  const auto bound = std::chrono::milliseconds(PROBE_BUDGET_MS + STREAM_GRACE_MS);
  EXPECT_GE(*platform->client_deadline, before + bound);
  EXPECT_LE(*platform->client_deadline, after + bound);
}

TEST_F(ProbeTest, ListenerFailuresStopBeforeAnyEchoOrClient) {
  const std::uint64_t sequence = PROBE_SEQUENCE.load();
  // A failing create stops the worker before it starts the echo thread or opens a client, so only
  // one thread was started.
  platform->create_error = OsError{231};  // ERROR_PIPE_BUSY
  ProbeResult expected = expected_record(probe_pipe_path(4242, sequence));
  expected.set_error("listener", "listener create error: " + describe(OsError{231}));
  EXPECT_EQ(run_probe(platform), expected);
  EXPECT_EQ(platform->threads_started, 1);  // the worker only
  EXPECT_EQ(platform->clients_opened, 0);

  auto fake = std::make_shared<FakePlatform>();
  // Here the server exists but cannot be made nonblocking. It is closed again and try_accept is
  // never called.
  fake->server->nonblocking = OsError{1};
  expected = expected_record(probe_pipe_path(4242, sequence + 1));
  expected.set_error("listener", "set_nonblocking error: " + describe(OsError{1}));
  EXPECT_EQ(run_probe(fake), expected);
  EXPECT_TRUE(fake->server->closed);
  EXPECT_EQ(fake->server->accept_calls, 0);
  EXPECT_EQ(fake->clients_opened, 0);
}

TEST_F(ProbeTest, ConnectFailureWaitsForTheEchoThread) {
  platform->open_error = OsError{2};
  // The echo sees two polls without a client and then an error, so it makes exactly three accept
  // calls before it ends.
  platform->server->accepts = {AcceptState::listening, AcceptState::listening, OsError{995}};
  const ProbeResult result = run_probe(platform);

  ProbeResult expected = expected_record(result.pipe_name);
  expected.listener_ok = true;
  expected.set_error("connect", "client connect error: " + describe(OsError{2}));
  EXPECT_EQ(result, expected);
  // The echo had ended (and closed the server) before the worker finished.
  EXPECT_TRUE(platform->server->closed);
  EXPECT_EQ(platform->server->accept_calls, 3);
}

TEST_F(ProbeTest, AWorkerThatCannotStartLeavesNoProbeBusy) {
  const std::uint64_t sequence = PROBE_SEQUENCE.load();
  // The first start_thread call is the worker's. run_probe returns while ProbeTurn still holds the
  // turn, and its destructor clears the flag, so the next probe runs normally.
  platform->failing_thread_start = 1;
  ProbeResult expected = expected_record(probe_pipe_path(4242, sequence));
  expected.set_error("worker", "probe worker start error: " + describe(OsError{8}));
  EXPECT_EQ(run_probe(platform), expected);
  EXPECT_FALSE(PROBE_RUNNING);
  EXPECT_EQ(platform->servers_created, 0);

  EXPECT_TRUE(run_probe(std::make_shared<FakePlatform>()).ok);
}

TEST_F(ProbeTest, AnEchoThatCannotStartEndsTheProbeAndClosesThePipe) {
  // The second call is the echo thread's, started by the worker after the server was created; its
  // failure still closes the server.
  platform->failing_thread_start = 2;
  const ProbeResult result = run_probe(platform);
  ProbeResult expected = expected_record(result.pipe_name);
  expected.listener_ok = true;
  expected.set_error("echo", "echo thread start error: " + describe(OsError{8}));
  EXPECT_EQ(result, expected);
  EXPECT_TRUE(platform->server->closed);
  EXPECT_EQ(platform->clients_opened, 0);
  EXPECT_FALSE(PROBE_RUNNING);

  EXPECT_TRUE(run_probe(std::make_shared<FakePlatform>()).ok);
}

TEST_F(ProbeTest, AWorkerThatThrowsStillEndsItsTurn) {
  platform->create_throws = true;
  const ProbeResult result = run_probe(platform);
  // The exception leaves the record as it began, with no error layer, yet the flag still ends up
  // cleared.
  EXPECT_EQ(result, expected_record(result.pipe_name));
  ASSERT_TRUE(testing::wait_until_no_probe_runs());
  EXPECT_TRUE(run_probe(std::make_shared<FakePlatform>()).ok);
}

TEST_F(ProbeTest, AnotherRequestWhileOneRunsIsBusyAtOnceAndUsesNoNumber) {
  platform->client_script = std::make_shared<StreamScript>();
  platform->client_script->incoming = testing::framed(PAYLOAD);
  // The gated read holds the first probe's worker after its client has connected, so that probe is
  // certainly still running below.
  platform->client_script->read_gate = gate();
  auto running = std::async(std::launch::async, [this] { return run_probe(platform); });
  testing::wait_until([&] { return platform->clients_opened > 0; });

  const std::uint64_t next = PROBE_SEQUENCE.load();
  auto bystander = std::make_shared<FakePlatform>();
  const ProbeResult busy = run_probe(bystander);
  EXPECT_EQ(
      to_json(busy),
      R"({"ok":false,"listener_ok":false,"client_connect_ok":false,"roundtrip_ok":false,)"
      R"("timed_out":false,"error_layer":"busy","error":"another pipe probe is still running",)"
      R"("pipe_name":""})");
  EXPECT_EQ(PROBE_SEQUENCE.load(), next);
  // A busy answer neither asks for the pid nor starts a thread.
  EXPECT_EQ(bystander->pid_queries + bystander->threads_started, 0);
  EXPECT_TRUE(PROBE_RUNNING);

  platform->client_script->read_gate->open();
  const ProbeResult first = running.get();
  EXPECT_TRUE(first.ok);
  // The running probe took number next - 1 and the busy call took none, so the following probe
  // gets next.
  EXPECT_EQ(first.pipe_name, probe_pipe_path(4242, next - 1));
  EXPECT_EQ(run_probe(std::make_shared<FakePlatform>()).pipe_name, probe_pipe_path(4242, next));
}

TEST_F(ProbeTest, BudgetOverrunAfterAFailureKeepsThatFailure) {
  platform->open_error = OsError{2};
  platform->server->accepts = {OsError{995}};
  platform->server->accept_gate = gate();  // the echo, and so the worker waiting for it, hangs
  // The echo cannot finish while its gate is shut, so run_probe hits the 1500 ms budget. timed_out
  // is set, but the connect error recorded earlier stays the error.
  const ProbeResult result = run_probe(platform);

  ProbeResult expected = expected_record(result.pipe_name);
  expected.listener_ok = true;
  expected.timed_out = true;
  expected.set_error("connect", "client connect error: " + describe(OsError{2}));
  EXPECT_EQ(result, expected);

  // Its worker still runs: later requests are busy until it ends.
  EXPECT_EQ(run_probe(std::make_shared<FakePlatform>()), busy_result());
  platform->server->accept_gate->open();
  ASSERT_TRUE(testing::wait_until_no_probe_runs());
  EXPECT_TRUE(run_probe(std::make_shared<FakePlatform>()).ok);
}

TEST_F(ProbeTest, BudgetOverrunWithoutAFailureIsATimeout) {
  platform->client_script = std::make_shared<StreamScript>();
  platform->client_script->incoming = testing::framed(PAYLOAD);
  // Nothing has failed when the gated read stalls, so the budget overrun becomes the error itself.
  // TearDown opens the gate so the worker can end.
  platform->client_script->read_gate = gate();
  const ProbeResult result = run_probe(platform);

  ProbeResult expected = expected_record(result.pipe_name);
  expected.listener_ok = expected.client_connect_ok = true;
  expected.timed_out = true;
  expected.set_error("timeout", "probe exceeded 1500ms budget");
  EXPECT_EQ(result, expected);
}

TEST_F(ProbeTest, NativePlatformHasNoNamedPipes) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has named pipes: the Windows tests probe them";
#else
  // The native platform's create_server always fails with its not-supported error, so the probe
  // stops at the listener layer.
  const ProbeResult result = run_probe();
  EXPECT_EQ(result.error_layer, "listener");
  EXPECT_EQ(result.error, "listener create error: " + describe(OsError{50}));
  EXPECT_FALSE(result.listener_ok);
#endif
}

}  // namespace
}  // namespace quorvane
