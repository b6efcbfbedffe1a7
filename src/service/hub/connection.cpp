#include "service/hub/connection.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <string_view>

namespace quorvane {
namespace {

namespace asio = boost::asio;

constexpr std::string_view HTTP2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

}  // namespace

Connection::Connection(TcpSocket socket, HubContext& context)
    : socket_(std::move(socket)), context_(context) {}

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

void Connection::close() {
  boost::system::error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

}  // namespace quorvane
