#include "service/hub/connection.h"

#include <array>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <string_view>

namespace quorvane {
namespace {

namespace asio = boost::asio;

constexpr std::string_view HTTP2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

}  // namespace

Connection::Connection(TcpSocket socket, HubContext& context)
    : socket_(std::move(socket)), context_(context) {
  // Only the synchronous writes of send() see this; asynchronous operations never block.
  boost::system::error_code ec;
  socket_.non_blocking(true, ec);
  non_blocking_ = !ec;
}

asio::awaitable<void> Connection::run() {
  // Read until the bytes either are the whole HTTP/2 preface or stop matching it.
  std::string initial;
  char chunk[4096];
  while (initial.size() < HTTP2_PREFACE.size() &&
         HTTP2_PREFACE.starts_with(std::string_view(initial))) {
    boost::system::error_code ec;
    [[maybe_unused]] auto n = co_await socket_.async_read_some(
        asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
    if (ec || shutting_down_) co_return;
    initial.append(chunk, n);
  }
  if (std::string_view(initial).starts_with(HTTP2_PREFACE)) {
    co_await serve_http2(shared_from_this(), std::move(initial));
  } else {
    co_await serve_http1(*this, std::move(initial));
  }
}

void Connection::begin_shutdown() {
  asio::dispatch(socket_.get_executor(),
                 [self = shared_from_this()] { self->shutdown_on_strand(); });
}

void Connection::shutdown_on_strand() {
  if (shutting_down_) return;
  shutting_down_ = true;
  if (idle_) {
    close();
  } else if (on_shutdown_) {
    on_shutdown_();
  }  // otherwise the HTTP/1 loop closes after the reply it is working on
}

// Most replies fit the socket's send buffer: writing them at once spares the trip through the
// executor that an asynchronous write takes. Only what the socket did not take is waited for.
asio::awaitable<boost::system::error_code> Connection::send(std::string_view head,
                                                            std::string_view body) {
  boost::system::error_code ec;
  if (non_blocking_) {
    const std::size_t sent =
        socket_.write_some(std::array{asio::buffer(head), asio::buffer(body)}, ec);
    if (ec && ec != asio::error::would_block) co_return ec;
    if (sent < head.size()) {
      head.remove_prefix(sent);
    } else {
      body.remove_prefix(sent - head.size());
      head = {};
    }
    if (head.empty() && body.empty()) co_return boost::system::error_code{};
  }
  [[maybe_unused]] auto n =
      co_await asio::async_write(socket_, std::array{asio::buffer(head), asio::buffer(body)},
                                 asio::redirect_error(asio::use_awaitable, ec));
  co_return ec;
}

void Connection::close() {
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace quorvane
