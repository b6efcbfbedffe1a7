#pragma once
// One accepted connection: it sniffs the HTTP/2 preface, then serves HTTP/1.x or HTTP/2, and
// takes part in the graceful shutdown. Everything but begin_shutdown() runs on its strand.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/hub/request_handler.h"

namespace quorvane {

// The socket's executor is a strand of its own, so the connection's steps never run at once.
using TcpSocket = boost::asio::ip::tcp::socket;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(TcpSocket socket, HubContext& context);
  virtual ~Connection() = default;

  boost::asio::awaitable<void> run();

  // Any thread. Idle connections close at once; busy ones finish what they serve first.
  void begin_shutdown();

  // The protocol layers' view of the connection.
  TcpSocket& socket() { return socket_; }
  HubContext& context() { return context_; }
  bool shutting_down() const { return shutting_down_; }
  // While idle, a shutdown closes the socket at once; otherwise `on_shutdown_` decides.
  void set_idle(bool idle) { idle_ = idle; }
  void set_shutdown_reaction(std::function<void()> reaction) { on_shutdown_ = std::move(reaction); }
  void close();
  // Writes `head` then `body`, whole; an error when the connection broke.
  boost::asio::awaitable<boost::system::error_code> send(std::string_view head,
                                                         std::string_view body = {});

 private:
  void shutdown_on_strand();

  TcpSocket socket_;
  HubContext& context_;
  bool shutting_down_ = false;
  bool idle_ = true;
  bool non_blocking_ = false;  // whether send may try a write that must not wait
  std::function<void()> on_shutdown_;
};

// The protocol loops; each returns when the connection is done.
boost::asio::awaitable<void> serve_http1(Connection& connection, std::string initial_bytes);
boost::asio::awaitable<void> serve_http2(std::shared_ptr<Connection> connection,
                                         std::string initial_bytes);

}  // namespace quorvane
