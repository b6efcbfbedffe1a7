// HTTP/1.0 and HTTP/1.1 with keep-alive, one request after the other.

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/read_size.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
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
// The most one read asks of the socket, as with Beast's own reads.
constexpr std::size_t READ_CHUNK_BYTES = 65536;

std::optional<std::string> header_value(const Parser::value_type& request, http::field field) {
  const auto it = request.find(field);
  if (it == request.end()) return std::nullopt;
  return std::string(it->value());
}

// Moves the body out: the parser's message is only asked about its header afterwards.
HttpRequest to_http_request(Parser::value_type& request) {
  HttpRequest out;
  out.method = std::string(request.method_string());
  out.target = std::string(request.target());
  out.content_type = header_value(request, http::field::content_type);
  out.host = header_value(request, http::field::host);
  out.origin = header_value(request, http::field::origin);
  out.body = std::move(request.body());
  return out;
}

// The status line and header fields as Beast's serializer writes a response that has
// Content-Type set, then keep-alive, then Content-Length (for HEAD the length of the body it
// does not carry). Built by hand, because Beast's message, fields and serializer cost several
// allocations and executor hops per reply.
void append_head(std::string& out, const HttpResponse& reply, unsigned version, bool keep_alive) {
  const unsigned status = reply.status;
  out += "HTTP/";
  out += static_cast<char>('0' + version / 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  out += static_cast<char>('0' + status / 100);
  out += static_cast<char>('0' + status / 10 % 10);
  out += static_cast<char>('0' + status % 10);
  out += ' ';
  out += http::obsolete_reason(static_cast<http::status>(status));
  out += "\r\nContent-Type: ";
  out += reply.content_type;
  // HTTP/1.1 keeps the connection unless told otherwise, HTTP/1.0 closes unless told otherwise.
  if (version >= 11 && !keep_alive) out += "\r\nConnection: close";
  if (version < 11 && keep_alive) out += "\r\nConnection: keep-alive";
  out += "\r\nContent-Length: ";
  out += std::to_string(reply.body.size());
  out += "\r\n\r\n";
}

// Feeds the parser from `buffer`, reading from the socket whenever it needs more, until `done`
// holds: Beast's own read loop, without the hops through the executor its composed operations
// take between the steps.
template <class Done>
asio::awaitable<boost::system::error_code> read_until(TcpSocket& socket, beast::flat_buffer& buffer,
                                                      Parser& parser, Done done) {
  boost::system::error_code ec;
  while (!done(parser)) {
    if (buffer.size() > 0) {
      buffer.consume(parser.put(buffer.data(), ec));
      if (!ec) continue;
      if (ec != http::error::need_more) co_return ec;
    }
    const std::size_t size = beast::read_size(buffer, READ_CHUNK_BYTES);
    if (size == 0) co_return http::error::buffer_overflow;
    const std::size_t n = co_await socket.async_read_some(
        buffer.prepare(size), asio::redirect_error(asio::use_awaitable, ec));
    buffer.commit(n);
    if (ec == asio::error::eof) {
      if (!parser.got_some()) co_return http::error::end_of_stream;
      // A message that ends with the connection is whole; one cut short is an error.
      ec = {};
      parser.put_eof(ec);
      co_return ec;
    }
    if (ec) co_return ec;
  }
  co_return boost::system::error_code{};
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
  std::string head_bytes;  // reused: one allocation for the connection, not one per reply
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
      const boost::system::error_code header_ec = co_await read_until(
          connection.socket(), buffer, parser, [](const Parser& p) { return p.is_header_done(); });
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
        parser.eager(true);  // the body is read whole, as with http::async_read
        body_ec = co_await read_until(connection.socket(), buffer, parser,
                                      [](const Parser& p) { return p.is_done(); });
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
      // (No co_await inside a conditional expression: GCC 12 miscompiles that.)
      HttpResponse reply;
      if (std::optional<HttpResponse> ready = answer_at_once(request, connection.context())) {
        reply = std::move(*ready);
      } else {
        reply = co_await serve_pipe_probe(connection.context());
      }
      const bool keep_alive =
          parser.get().keep_alive() && !drop_after_reply && !connection.shutting_down();
      head_bytes.clear();
      append_head(head_bytes, reply, version, keep_alive);
      const std::string_view body = head ? std::string_view() : std::string_view(reply.body);
      if (co_await connection.send(head_bytes, body)) break;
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
