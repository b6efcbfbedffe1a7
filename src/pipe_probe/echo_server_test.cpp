/*
 * Tests probe_echo_server against scripted fakes. FakeServer plays accept results and disconnect
 * outcomes from a ServerScript, and ScriptedStream feeds the client's bytes and records what is
 * written back. Each case checks the outcome, the bytes echoed and that the server ended up
 * closed, on success and on failure alike.
 */
#include "pipe_probe/echo_server.h"

#include <gtest/gtest.h>

#include <chrono>

#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;
using testing::FakeServer;
using testing::ScriptedStream;
using testing::ServerScript;
using testing::StreamScript;

// The scripts are shared pointers, so their counters and written bytes can still be read after the
// server has been handed over and closed.
struct EchoRun {
  IoStatus outcome;
  std::shared_ptr<ServerScript> server;
  std::shared_ptr<StreamScript> client;
};

// from_client is what the echo will read from the stream; the outcome comes back together with
// both scripts for checking.
EchoRun run_echo(std::shared_ptr<ServerScript> server, Bytes from_client) {
  auto client = std::make_shared<StreamScript>();
  client->incoming = std::move(from_client);
  IoStatus outcome = probe_echo_server(
      std::make_unique<FakeServer>(server, std::make_unique<ScriptedStream>(client)));
  return {std::move(outcome), std::move(server), std::move(client)};
}

TEST(EchoServer, SendsBackTheLengthAndBytesItRead) {
  Bytes large(600);
  // A 600-byte message of varying bytes, each i * 7 cut to 8 bits, tested alongside a short
  // message and an empty one.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
  for (const Bytes& message : {testing::bytes_of("KORVEST-PIPE-PROBE-v1"), Bytes{}, large}) {
    const EchoRun run = run_echo(std::make_shared<ServerScript>(), testing::framed(message));
    EXPECT_EQ(run.outcome, std::nullopt) << message.size();
    EXPECT_EQ(run.client->written, testing::framed(message));
    EXPECT_TRUE(run.server->closed);
  }
}

TEST(EchoServer, DropsAClientThatLeftAndKeepsAccepting) {
  auto server = std::make_shared<ServerScript>();
  // The single client_gone costs one disconnect before accepting resumes, so there are four
  // try_accept calls in all.
  server->accepts = {AcceptState::listening, AcceptState::client_gone, AcceptState::listening,
                     AcceptState::connected};
  const EchoRun run = run_echo(server, testing::framed(testing::bytes_of("abc")));
  EXPECT_EQ(run.outcome, std::nullopt);
  EXPECT_EQ(server->disconnect_calls, 1);
  EXPECT_EQ(server->accept_calls, 4);
  EXPECT_EQ(run.client->written, testing::framed(testing::bytes_of("abc")));
}

TEST(EchoServer, EndsWithTheFailureThatStoppedIt) {
  struct Case {
    const char* name;
    std::deque<Result<AcceptState>> accepts;
    Status disconnect_status;
    Bytes from_client;
    std::string expected;
  } cases[] = {
      {"accept error", {OsError{5}}, success(), {}, describe(OsError{5})},
      {"disconnect error", {AcceptState::client_gone}, OsError{6}, {}, describe(OsError{6})},
      {"client sent half a frame",
       {},
       success(),
       testing::framed(21, {'K'}),
       "failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    auto server = std::make_shared<ServerScript>();
    server->accepts = c.accepts;
    server->disconnect_status = c.disconnect_status;
    const EchoRun run = run_echo(server, c.from_client);
    ASSERT_TRUE(run.outcome.has_value()) << c.name;
    EXPECT_EQ(run.outcome->message, c.expected) << c.name;
    // In every failure case nothing is written to the client.
    EXPECT_TRUE(run.client->written.empty()) << c.name;
    EXPECT_TRUE(server->closed) << c.name;
  }
}

TEST(EchoServer, ReadsAndWritesOnlyUnderADeadlineJustAfterTheAcceptWindow) {
  auto server = std::make_shared<ServerScript>();
  server->accepts = {AcceptState::listening, AcceptState::connected};
  const auto before = std::chrono::steady_clock::now();
  const EchoRun run = run_echo(server, testing::framed(testing::bytes_of("abc")));
  const auto after = std::chrono::steady_clock::now();
  ASSERT_EQ(run.outcome, std::nullopt);

  // Every read and write ran with a stream deadline already set.
  EXPECT_EQ(server->reads_and_writes_without_deadline, 0);
  ASSERT_TRUE(server->stream_deadline.has_value());
  // Counted from the echo's start, which lies between the two clock readings.
  const auto bound = std::chrono::milliseconds(ACCEPT_WINDOW_MS + STREAM_GRACE_MS);
  EXPECT_GE(*server->stream_deadline, before + bound);
  EXPECT_LE(*server->stream_deadline, after + bound);
}

TEST(EchoServer, ClientsThatKeepComingAndGoingDoNotKeepItAccepting) {
  auto server = std::make_shared<ServerScript>();
  // Every accept reports a departed client, so only the deadline check in the client_gone branch
  // can end the run.
  server->then = AcceptState::client_gone;
  // Runs on its own thread, so an echo that never stops fails the test after LIVENESS_LIMIT
  // instead of hanging it.
  auto done = testing::on_own_thread([server] { return run_echo(server, {}); });
  ASSERT_EQ(done.wait_for(testing::LIVENESS_LIMIT), std::future_status::ready)
      << "the echo is still accepting";
  const EchoRun run = done.get();
  ASSERT_TRUE(run.outcome.has_value());
  EXPECT_EQ(run.outcome->message, "accept timeout");
  // More than one disconnect shows it kept dropping clients until the window passed.
  EXPECT_GT(server->disconnect_calls, 1);
  EXPECT_TRUE(server->closed);
}

TEST(EchoServer, GivesUpWhenNoClientComesWithinTheAcceptWindow) {
  auto server = std::make_shared<ServerScript>();
  // The script offers only listening states, so the run can end only on the clock, not on a
  // connection.
  server->accepts.assign(1000, AcceptState::listening);
  const EchoRun run = run_echo(server, {});
  ASSERT_TRUE(run.outcome.has_value());
  EXPECT_EQ(run.outcome->message, "accept timeout");
  // It polled rather than gave up at the first "listening".
  EXPECT_GT(server->accept_calls, 1);
  EXPECT_TRUE(server->closed);
}

}  // namespace
}  // namespace quorvane
