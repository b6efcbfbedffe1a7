#include "service/hub/hub_server.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <future>

#include "service/hub/core_digest.h"
#include "service/hub/hub_test_support.h"
#include "service/runtime/runtime.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The server on an ephemeral loopback port, on a run time of its own, with a fake backend.
class HubServer : public ::testing::Test {
 protected:
  void SetUp() override {
    std::promise<std::uint16_t> listening;
    HubOptions options;
    options.endpoint = tcp::endpoint(asio::ip::address_v4::loopback(), 0);
    options.on_listening = [&](std::uint16_t p) { listening.set_value(p); };
    auto io = runtime->io().get_executor();
    served = asio::co_spawn(asio::make_strand(io),
                            serve_hub(io, std::move(signal.receiver), context, options),
                            asio::use_future);
    port = listening.get_future().get();
  }
  void TearDown() override {
    stop();
    runtime->shutdown();
  }
  void stop() {
    if (signal_sent) return;
    signal_sent = true;
    std::move(signal.sender).send();
  }
  bool stopped_within(std::chrono::milliseconds limit) {
    return served.wait_for(limit) == std::future_status::ready;
  }

  tcp::socket connect() {
    tcp::socket socket(client_io);
    socket.connect({asio::ip::address_v4::loopback(), port});
    return socket;
  }
  static void send(tcp::socket& socket, std::string_view bytes) {
    asio::write(socket, asio::buffer(bytes));
  }
  // Reads one reply with a Content-Length body; empty when the connection closed first.
  static std::string read_reply(tcp::socket& socket) {
    std::string data;
    char chunk[65536];
    boost::system::error_code ec;
    for (;;) {
      const auto end = data.find("\r\n\r\n");
      if (end != std::string::npos) {
        const auto at = data.find("Content-Length: ");
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
        if (data.size() >= end + 4 + length) return data.substr(0, end + 4 + length);
      }
      const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
      if (ec) return data;
      data.append(chunk, n);
    }
  }
  static bool closed_by_server(tcp::socket& socket) {
    char byte;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  ShutdownSignal signal = ShutdownSignal::create();
  bool signal_sent = false;
  FakeBackend backend;
  std::unique_ptr<Runtime> runtime = Runtime::create(2);
  HubContext context{backend, runtime->blocking_pool()};
  std::future<std::optional<BindError>> served;
  std::uint16_t port = 0;
  asio::io_context client_io;
};

const std::string PING = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

TEST_F(HubServer, KeepAliveServesRequestsOneAfterTheOther) {
  tcp::socket socket = connect();
  for (int i = 0; i < 2; ++i) {
    send(socket, PING);
    const std::string reply = read_reply(socket);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_NE(reply.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos);
    EXPECT_TRUE(reply.ends_with(std::string(ALLOWED_CORE_DIGEST))) << reply;
  }
  tcp::socket old = connect();
  send(old, "GET /ping HTTP/1.0\r\n\r\n");
  EXPECT_TRUE(read_reply(old).starts_with("HTTP/1.0 200 OK\r\n"));
  EXPECT_TRUE(closed_by_server(old)) << "HTTP/1.0 without keep-alive closes";
}

TEST_F(HubServer, AnOversizedBodyIsRefusedAndTheClientSeesTheReply) {
  tcp::socket socket = connect();
  const std::size_t size = 2 * MAX_REQUEST_BODY_BYTES;
  send(socket, "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                   std::to_string(size) + "\r\n\r\n");
  // Keep sending while the server answers: it must drain, not reset.
  std::thread sender([&] {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(std::string(size, ' ')), ec);
  });
  const std::string reply = read_reply(socket);
  sender.join();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply.substr(0, 200);
  EXPECT_NE(reply.find("Request body read error: "), std::string::npos);
  EXPECT_TRUE(backend.started.empty());
  tcp::socket next = connect();  // the server is healthy afterwards
  send(next, PING);
  EXPECT_TRUE(read_reply(next).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(HubServer, AMalformedRequestEndsOnlyItsConnection) {
  tcp::socket bad = connect();
  send(bad, "GET /ping HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n");
  read_reply(bad);
  tcp::socket garbage = connect();
  send(garbage, "\x01\x02 nonsense\r\n\r\n");
  EXPECT_TRUE(closed_by_server(garbage));
  tcp::socket good = connect();
  send(good, PING);
  EXPECT_TRUE(read_reply(good).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(HubServer, StopClosesIdleConnectionsAndWaitsForARequestInProgress) {
  tcp::socket idle = connect();
  send(idle, PING);
  read_reply(idle);
  tcp::socket busy = connect();
  const std::string body = R"({"path":"p","arg":"a"})";
  send(busy, "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the header is in

  stop();
  EXPECT_TRUE(closed_by_server(idle));
  EXPECT_FALSE(stopped_within(std::chrono::milliseconds(300)))
      << "the server must wait for the request in progress";
  boost::system::error_code ec;
  tcp::socket refused(client_io);
  refused.connect({asio::ip::address_v4::loopback(), port}, ec);
  EXPECT_TRUE(ec) << "no connection is accepted after the stop began";

  send(busy, body.substr(5));
  const std::string reply = read_reply(busy);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(stopped_within(std::chrono::seconds(10)));
  EXPECT_FALSE(served.get().has_value());
  ASSERT_EQ(backend.started.size(), 1u);
}

TEST(HubBind, APortInUseIsReportedWithTheSystemError) {
  asio::io_context io;
  tcp::acceptor holder(io, {asio::ip::address_v4::loopback(), 0});
  auto runtime = Runtime::create(1);
  FakeBackend backend;
  HubContext context{backend, runtime->blocking_pool()};
  HubOptions options;
  options.endpoint = holder.local_endpoint();
  auto signal = ShutdownSignal::create();
  auto exec = runtime->io().get_executor();
  auto result = asio::co_spawn(asio::make_strand(exec),
                               serve_hub(exec, std::move(signal.receiver), context, options),
                               asio::use_future)
                    .get();
  ASSERT_TRUE(result.has_value());
  const std::string expected_start =
      "error binding to 127.0.0.1:" + std::to_string(holder.local_endpoint().port()) +
      ": error creating server listener";
  EXPECT_TRUE(result->message.starts_with(expected_start)) << result->message;
  EXPECT_NE(result->message.find("(os error " + std::to_string(result->error.code) + ")"),
            std::string::npos);
#ifdef _WIN32
  EXPECT_EQ(result->error.code, 10048u);  // WSAEADDRINUSE
#endif
}

}  // namespace
}  // namespace quorvane
