#include "watchdog/proxy_check/port_probe.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

namespace quorvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

bool probe(std::string host, std::uint16_t port) {
  asio::io_context runtime;
  auto result = asio::co_spawn(runtime, port_in_use(std::move(host), port), asio::use_future);
  runtime.run();
  return result.get();
}

// A listener that never accepts: the system completes connections into its backlog.
class Listener {
 public:
  explicit Listener(const tcp::endpoint& where) : acceptor_(runtime_, where) {}
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context runtime_;
  tcp::acceptor acceptor_;
};

std::uint16_t closed_port() {
  Listener listener({asio::ip::address_v4::loopback(), 0});
  return listener.port();  // released when the listener goes
}

TEST(PortInUse, SeesAListenerOnTheLoopbackAddress) {
  Listener listener({asio::ip::address_v4::loopback(), 0});
  EXPECT_TRUE(probe("127.0.0.1", listener.port()));
  EXPECT_TRUE(probe("localhost", listener.port()));  // resolved by the system resolver
}

TEST(PortInUse, IsFalseForAClosedPort) {
  const std::uint16_t port = closed_port();
  EXPECT_FALSE(probe("127.0.0.1", port));
  EXPECT_FALSE(probe("localhost", port));
}

TEST(PortInUse, AsksNothingOfTheNetworkForANonLoopbackHost) {
  // 127.1 reaches 127.0.0.1 through the system's parser, but is no loopback host here: a probe
  // that skipped the check would connect.
  Listener listener({asio::ip::address_v4::loopback(), 0});
  EXPECT_FALSE(probe("127.1", listener.port()));
}

TEST(PortInUse, SeesAListenerOnTheIpv6Loopback) {
  boost::system::error_code error;
  asio::io_context runtime;
  tcp::acceptor acceptor(runtime);
  acceptor.open(tcp::v6(), error);
  if (!error) acceptor.bind({asio::ip::address_v6::loopback(), 0}, error);
  if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) GTEST_SKIP() << "no IPv6 loopback here: " << error.message();
  EXPECT_TRUE(probe("::1", acceptor.local_endpoint().port()));
  EXPECT_TRUE(probe("0:0:0:0:0:0:0:1", acceptor.local_endpoint().port()));
}

}  // namespace
}  // namespace quorvane
