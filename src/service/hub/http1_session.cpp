// HTTP/1.0 and HTTP/1.1 with keep-alive, one request after the other.

#include <boost/asio/buffer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <limits>

#include "service/hub/connection.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

using Parser = http::request_parser<http::string_body>;

// Headers are not what the service limits; a large header must not end the connection early.
constexpr std::uint32_t HEADER_LIMIT_BYTES = 16 * 1024 * 1024;
// After refusing an oversized body, keep reading what the client still sends for a moment, so
// that it sees the reply instead of a reset.
constexpr auto LINGER_TIME = std::chrono::seconds(2);

std::optional<std::string> header_value(const Parser::value_type& request, http::field field) {
  const auto it = request.find(field);
  if (it == request.end()) return std::nullopt;
  return std::string(it->value());
}

HttpRequest to_http_request(const Parser::value_type& request) {
  HttpRequest out;
  out.method = std::string(request.method_string());
  out.target = std::string(request.target());
  out.content_type = header_value(request, http::field::content_type);
  out.host = header_value(request, http::field::host);
  out.origin = header_value(request, http::field::origin);
  out.body = request.body();
  return out;
}

http::response<http::string_body> to_beast_response(const HttpResponse& reply, bool head,
                                                    unsigned version, bool keep_alive) {
  http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
  response.set(http::field::content_type, reply.content_type);
  response.keep_alive(keep_alive);
  if (head) {
    response.content_length(reply.body.size());  // a reply to HEAD carries no body
  } else {
    response.body() = reply.body;
    response.prepare_payload();
  }
  return response;
}

asio::awaitable<void> linger_and_close(Connection& connection) {
  connection.socket().shutdown(asio::ip::tcp::socket::shutdown_send);
  asio::steady_timer deadline(connection.socket().get_executor(), LINGER_TIME);
  deadline.async_wait([&connection](boost::system::error_code ec) {
    if (!ec) connection.close();
  });
  char sink[16384];
  for (;;) {
    boost::system::error_code ec;
    [[maybe_unused]] auto n = co_await connection.socket().async_read_some(
        asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) break;
  }
  deadline.cancel();
  connection.close();
}

}  // namespace

asio::awaitable<void> serve_http1(Connection& connection, std::string initial_bytes) {
  beast::flat_buffer buffer;
  const auto prefix = buffer.prepare(initial_bytes.size());
  asio::buffer_copy(prefix, asio::buffer(initial_bytes));
  buffer.commit(initial_bytes.size());

  try {
    for (;;) {
      connection.set_idle(true);
      if (connection.shutting_down()) break;
      Parser parser;
      parser.header_limit(HEADER_LIMIT_BYTES);
      // Checked below, once the header is in. (Beast 1.74 compares a declared length against
      // an unset limit as if the limit were below it, so "no limit" is the largest number.)
      parser.body_limit(std::numeric_limits<std::uint64_t>::max());
      boost::system::error_code header_ec;
      [[maybe_unused]] auto header_bytes =
          co_await http::async_read_header(connection.socket(), buffer, parser,
                                           asio::redirect_error(asio::use_awaitable, header_ec));
      if (header_ec) break;
      // A declared length above the limit is refused without reading the body; a chunked body
      // is cut off when it grows past the limit.
      const auto declared = parser.content_length();
      const bool body_too_large = declared && *declared > MAX_REQUEST_BODY_BYTES;
      parser.body_limit(MAX_REQUEST_BODY_BYTES);
      connection.set_idle(false);  // from here on a shutdown waits for the reply
      if (!body_too_large && beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
        boost::system::error_code ec;
        [[maybe_unused]] auto n =
            co_await asio::async_write(connection.socket(), asio::buffer(CONTINUE),
                                       asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
      }

      bool drop_after_reply = false;
      boost::system::error_code body_ec;
      if (body_too_large) {
        body_ec = http::error::body_limit;
      } else {
        co_await http::async_read(connection.socket(), buffer, parser,
                                  asio::redirect_error(asio::use_awaitable, body_ec));
      }
      HttpRequest request = to_http_request(parser.get());
      if (body_ec == http::error::body_limit) {
        request.body_error =
            "body exceeds the limit of " + std::to_string(MAX_REQUEST_BODY_BYTES) + " bytes";
        drop_after_reply = true;
      } else if (body_ec) {
        break;
      }

      const bool head = parser.get().method() == http::verb::head;
      const unsigned version = parser.get().version();
      HttpResponse reply = co_await serve_request(std::move(request), connection.context());
      const bool keep_alive =
          parser.get().keep_alive() && !drop_after_reply && !connection.shutting_down();
      auto response = to_beast_response(reply, head, version, keep_alive);
      boost::system::error_code write_ec;
      [[maybe_unused]] auto written = co_await http::async_write(
          connection.socket(), response, asio::redirect_error(asio::use_awaitable, write_ec));
      if (write_ec) break;
      if (drop_after_reply) {
        co_await linger_and_close(connection);
        co_return;
      }
      if (!keep_alive) break;
    }
  } catch (const std::exception&) {
    // A malformed request (for instance a header field Beast cannot store) ends only this
    // connection.
  }
  connection.close();
}

}  // namespace quorvane
