/*
 * Tests the hub server end to end through serve_hub, on an ephemeral loopback port with a fake
 * backend, using blocking client sockets. The HTTP/1 tests write raw request bytes and compare
 * reply bytes exactly. They cover keep-alive, HEAD, pipelining past the socket buffers, Expect:
 * 100-continue, oversized and malformed requests, and the graceful stop. ReplyReader reads replies
 * without skipping a byte, expected_reply builds the exact head the server writes, and Http2Client
 * drives a minimal nghttp2 client over the same kind of socket. A separate test binds a port
 * already in use and checks the reported error.
 */
#include "service/hub/hub_server.h"

#include <gtest/gtest.h>
#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <list>
#include <map>

#include "service/hub/core_digest.h"
#include "service/hub/hub_test_support.h"
#include "service/hub/log_ring.h"
#include "service/hub/request_handler.h"
#include "service/runtime/runtime.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The server on an ephemeral loopback port, on a run time of its own, with a fake backend.
class HubServer : public ::testing::Test {
 protected:
  // For port 0 the OS chooses the port, and the server reports it through on_listening. get()
  // blocks the test until the listener is bound, so connect() never races the bind. served becomes
  // ready only when serve_hub returns.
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
  // Sends the stop signal, unless the test already did, before the runtime is shut down.
  void TearDown() override {
    stop();
    runtime->shutdown();
  }
  void stop() {
    // The sender is consumed when it fires, so it may be sent only once; signal_sent guards the
    // second call from TearDown.
    if (signal_sent) return;
    signal_sent = true;
    std::move(signal.sender).send();
  }
  // True when serve_hub has returned within the limit. Used both to show that the server is still
  // waiting and that it has finished.
  bool stopped_within(std::chrono::milliseconds limit) {
    return served.wait_for(limit) == std::future_status::ready;
  }

  // A blocking client socket; client_io is never run, since only synchronous operations are used
  // on it.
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
        // 16 is the length of "Content-Length: ", so the number is parsed from just after it. With
        // no such header the reply is the head alone.
        const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
        // For "Content-Length: 64" and a head whose blank line starts at offset 100, the reply is
        // complete once 100 + 4 + 64 = 168 bytes have arrived.
        if (data.size() >= end + 4 + length) return data.substr(0, end + 4 + length);
      }
      const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
      // On any read error, including the server closing first, whatever has arrived is returned,
      // possibly nothing.
      if (ec) return data;
      data.append(chunk, n);
    }
  }
  // End of stream and a reset both count as closed; a byte read counts as not closed.
  static bool closed_by_server(tcp::socket& socket) {
    char byte;
    boost::system::error_code ec;
    socket.read_some(asio::buffer(&byte, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }

  // The receiver half is moved into serve_hub in SetUp; the sender stays here for stop().
  ShutdownSignal signal = ShutdownSignal::create();
  bool signal_sent = false;
  FakeBackend backend;
  // Declared before context, because members are initialised in declaration order and context
  // takes the runtime's blocking pool.
  std::unique_ptr<Runtime> runtime = Runtime::create(2);
  // Routes reach the fake backend through this context; the tests then inspect backend.started and
  // backend.probe_result.
  HubContext context{backend, runtime->blocking_pool()};
  std::future<std::optional<BindError>> served;
  std::uint16_t port = 0;
  asio::io_context client_io;
};

const std::string PING = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Two requests on one HTTP/1.1 connection are both answered with the connection left open. An
// HTTP/1.0 request without keep-alive gets an HTTP/1.0 reply, and then the server closes.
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

// Declares 2 MiB, twice the limit, so the server refuses on the header alone. The client still
// pushes the whole body from another thread while the main thread reads. The server's drain has to
// let the 400 arrive instead of a reset.
TEST_F(HubServer, AnOversizedBodyIsRefusedAndTheClientSeesTheReply) {
  tcp::socket socket = connect();
  const std::size_t size = 2 * MAX_REQUEST_BODY_BYTES;
  send(socket, "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                   std::to_string(size) + "\r\n\r\n");
  // Keep sending while the server answers: it must drain, not reset.
  std::thread sender([&] {
    boost::system::error_code ec;
    // Errors are ignored: the server closes the connection when it stops lingering, possibly
    // before all 2 MiB are written.
    asio::write(socket, asio::buffer(std::string(size, ' ')), ec);
  });
  const std::string reply = read_reply(socket);
  sender.join();
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 Bad Request\r\n")) << reply.substr(0, 200);
  EXPECT_NE(reply.find("Request body read error: "), std::string::npos);
  // The /start route never ran, since its body was never delivered.
  EXPECT_TRUE(backend.started.empty());
  tcp::socket next = connect();  // the server is healthy afterwards
  send(next, PING);
  EXPECT_TRUE(read_reply(next).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST_F(HubServer, AMalformedRequestEndsOnlyItsConnection) {
  tcp::socket bad = connect();
  // A 70000-byte header field. Its reply is read but not checked; only the connections that follow
  // are tested.
  send(bad, "GET /ping HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n");
  read_reply(bad);
  tcp::socket garbage = connect();
  // Bytes that are not an HTTP request end that connection.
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
  // Sends the head and only 5 of the 22 body bytes, so the request is still in progress when the
  // stop arrives.
  send(busy, "POST /start HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                 std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 5));
  // Gives the server time to parse the header and mark the connection busy. Before that it would
  // count as idle and be closed by the stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the header is in

  stop();
  EXPECT_TRUE(closed_by_server(idle));
  // 300 ms without serve_hub returning shows that it waits for the busy connection.
  EXPECT_FALSE(stopped_within(std::chrono::milliseconds(300)))
      << "the server must wait for the request in progress";
  boost::system::error_code ec;
  tcp::socket refused(client_io);
  // The acceptor closes as soon as the stop begins, so this connect fails.
  refused.connect({asio::ip::address_v4::loopback(), port}, ec);
  EXPECT_TRUE(ec) << "no connection is accepted after the stop began";

  send(busy, body.substr(5));
  const std::string reply = read_reply(busy);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
  // A request finished during shutdown gets Connection: close, since keep-alive is off once the
  // connection is shutting down.
  EXPECT_NE(reply.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(stopped_within(std::chrono::seconds(10)));
  // A graceful stop returns no BindError.
  EXPECT_FALSE(served.get().has_value());
  // The interrupted /start ran exactly once, with its body sent in two parts.
  ASSERT_EQ(backend.started.size(), 1u);
}

// Reads replies off one connection exactly: nothing is skipped, so a stray byte shows up in the
// next reply.
class ReplyReader {
 public:
  explicit ReplyReader(tcp::socket& socket) : socket_(socket) {}

  // The head and `body_bytes` more; whatever the connection delivered when it closed first.
  std::string next(std::size_t body_bytes) {
    for (;;) {
      const auto end = data_.find("\r\n\r\n");
      // body_bytes comes from the caller, not from Content-Length. A reply with more or fewer body
      // bytes than expected shifts every later reply, which then fails to match.
      if (end != std::string::npos && data_.size() >= end + 4 + body_bytes) {
        std::string reply = data_.substr(0, end + 4 + body_bytes);
        // Only this reply is removed; bytes of the next pipelined reply stay in data_.
        data_.erase(0, reply.size());
        return reply;
      }
      // When the connection ends first, everything received is returned and the buffer is emptied.
      if (!fill()) return std::exchange(data_, {});
    }
  }
  // True when the server closed the connection with no byte left over.
  bool closed_cleanly() {
    // Reads until the connection ends; any byte the server sends after the last expected reply
    // makes this false.
    while (fill()) {
    }
    return data_.empty();
  }

 private:
  bool fill() {
    char chunk[65536];
    boost::system::error_code ec;
    const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
    data_.append(chunk, n);
    return !ec;
  }
  tcp::socket& socket_;
  std::string data_;
};

// Builds the exact bytes the server writes: status line, Content-Type, then Connection only when
// given, then Content-Length. With head set, the length still counts the body but the body itself
// is left out.
std::string expected_reply(std::string_view status_line, std::string_view content_type,
                           std::string_view connection, std::string_view body, bool head = false) {
  std::string reply =
      std::string(status_line) + "\r\nContent-Type: " + std::string(content_type) + "\r\n";
  if (!connection.empty()) reply += "Connection: " + std::string(connection) + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  if (!head) reply += body;
  return reply;
}

// Every reply on one keep-alive connection is compared byte for byte, pipelined ones included, so
// a stray or missing byte anywhere fails the following comparison.
TEST_F(HubServer, EveryReplyIsExactlyTheseBytes) {
  for (int i = 0; i < 3; ++i) log_line("entry " + std::to_string(i));
  const std::string digest(ALLOWED_CORE_DIGEST);
  const std::string text = "text/plain; charset=utf-8";
  const std::string not_allowed = "HTTP method not allowed";
  const std::string forbidden = "Forbidden: the control API serves local clients only";
  const std::string unsupported = "The request's content-type is not supported";
  const std::string logs = log_joined();

  tcp::socket socket = connect();
  ReplyReader reader(socket);
  send(socket, PING);
  // The /ping body is the allowed digest, whose 64 bytes are passed to next.
  EXPECT_EQ(reader.next(64), expected_reply("HTTP/1.1 200 OK", text, "", digest));
  send(socket, "HEAD /ping HTTP/1.1\r\n\r\n");
  // Content-Length is that of the 405 text, yet no body follows, so next(0) reads exactly the
  // head.
  EXPECT_EQ(reader.next(0),
            expected_reply("HTTP/1.1 405 Method Not Allowed", text, "", not_allowed, true))
      << "a reply to HEAD declares the length and carries no body";
  send(socket, "GET /nothing HTTP/1.1\r\n\r\n");
  EXPECT_EQ(reader.next(not_allowed.size()),
            expected_reply("HTTP/1.1 405 Method Not Allowed", text, "", not_allowed));
  // A Host that is not local is refused with 403, even on a known route.
  send(socket, "GET /ping HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  EXPECT_EQ(reader.next(forbidden.size()),
            expected_reply("HTTP/1.1 403 Forbidden", text, "", forbidden));
  send(socket, "GET /logs HTTP/1.1\r\nHost: localhost\r\n\r\n");
  EXPECT_EQ(reader.next(logs.size()), expected_reply("HTTP/1.1 200 OK", "text/plain", "", logs));
  // A body declared as text/plain on /start is refused with 415.
  send(socket, "POST /start HTTP/1.1\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}");
  EXPECT_EQ(reader.next(unsupported.size()),
            expected_reply("HTTP/1.1 415 Unsupported Media Type", text, "", unsupported));
  // Two requests in one segment, the second with a chunked body: two replies, in order.
  send(socket,
       "POST /stop HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc"
       "POST /start HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
       "a\r\n{\"path\":\"p\r\nc\r\n\",\"arg\":\"a\"}\r\n0\r\n\r\n");
  // The /stop reply and then the /start reply, both with empty bodies, arrive in request order.
  // The chunk sizes a (10) and c (12) make up the 22-byte JSON body.
  EXPECT_EQ(reader.next(0), expected_reply("HTTP/1.1 200 OK", text, "", ""));
  EXPECT_EQ(reader.next(0), expected_reply("HTTP/1.1 200 OK", text, "", ""));
  ASSERT_EQ(backend.started.size(), 1u);
  // The chunked body was reassembled into path p and arg a.
  EXPECT_EQ(backend.started[0], (StartParams{"p", "a"}));
  // The body follows only once the server asked for it.
  send(socket, "POST /stop HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
  // The interim 100 Continue arrives before the client has sent the body.
  EXPECT_EQ(reader.next(0), "HTTP/1.1 100 Continue\r\n\r\n");
  send(socket, "{}");
  EXPECT_EQ(reader.next(0), expected_reply("HTTP/1.1 200 OK", text, "", ""));
  send(socket, "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n");
  // A request with Connection: close gets the header back, and the server then closes with nothing
  // after the reply.
  EXPECT_EQ(reader.next(64), expected_reply("HTTP/1.1 200 OK", text, "close", digest));
  EXPECT_TRUE(reader.closed_cleanly());

  tcp::socket old = connect();
  ReplyReader old_reader(old);
  send(old, "GET /ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
  // HTTP/1.0 keeps the connection only when asked, and the reply says so with Connection:
  // keep-alive.
  EXPECT_EQ(old_reader.next(64), expected_reply("HTTP/1.0 200 OK", text, "keep-alive", digest));
  send(old, "GET /ping HTTP/1.0\r\n\r\n");
  // Without keep-alive, an HTTP/1.0 reply has no Connection header, since closing is the default,
  // and the connection then ends.
  EXPECT_EQ(old_reader.next(64), expected_reply("HTTP/1.0 200 OK", text, "", digest));
  EXPECT_TRUE(old_reader.closed_cleanly());
}

TEST_F(HubServer, PipelinedRepliesBeyondTheSocketBuffersArriveWholeAndInOrder) {
  // 100 lines of 100 bytes each make every /logs reply larger than 10 KB.
  for (int i = 0; i < 100; ++i) log_line(std::string(100, static_cast<char>('a' + i % 26)));
  const std::string logs = log_joined();
  const std::string expected = expected_reply("HTTP/1.1 200 OK", "text/plain", "", logs);
  tcp::socket socket = connect();
  ReplyReader reader(socket);
  // Twenty megabytes of replies before the client reads any: the server must wait for room.
  constexpr int COUNT = 2000;
  std::string requests;
  // All 2000 requests go out in one write before any reply is read, so the server must wait on
  // full socket buffers and then resume in order.
  for (int i = 0; i < COUNT; ++i) requests += "GET /logs HTTP/1.1\r\n\r\n";
  send(socket, requests);
  // ASSERT stops at the first wrong reply and prints its index.
  for (int i = 0; i < COUNT; ++i) ASSERT_EQ(reader.next(logs.size()), expected) << i;
  // A final ping shows that nothing was left over on the connection.
  send(socket, PING);
  EXPECT_EQ(reader.next(64), expected_reply("HTTP/1.1 200 OK", "text/plain; charset=utf-8", "",
                                            std::string(ALLOWED_CORE_DIGEST)));
}

// One byte over the limit is enough: the declared length alone brings the 400 with Connection:
// close, then a close with no bytes left over.
TEST_F(HubServer, AnOversizedBodyGetsExactlyThisReplyAndTheConnectionCloses) {
  tcp::socket socket = connect();
  ReplyReader reader(socket);
  send(socket, "POST /start HTTP/1.1\r\nContent-Length: " +
                   std::to_string(MAX_REQUEST_BODY_BYTES + 1) + "\r\n\r\n");
  const std::string body = "Request body read error: body exceeds the limit of " +
                           std::to_string(MAX_REQUEST_BODY_BYTES) + " bytes";
  EXPECT_EQ(reader.next(body.size()),
            expected_reply("HTTP/1.1 400 Bad Request", "text/plain; charset=utf-8", "close", body));
  EXPECT_TRUE(reader.closed_cleanly());
}

// A small HTTP/2 client over a blocking socket: sends the requests on streams of one connection
// and collects every reply's header fields (in order) and body.
class Http2Client {
 public:
  // Filled by the callbacks: headers in arrival order, the :status pseudo-header included, and
  // closed once nghttp2 reports the stream closed.
  struct Reply {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool closed = false;
  };

  explicit Http2Client(tcp::socket& socket) : socket_(socket) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &on_data);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_close);
    nghttp2_session_client_new(&session_, callbacks, this);
    nghttp2_session_callbacks_del(callbacks);
    // An empty SETTINGS frame is queued, so the client preface is complete on the first flush.
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  }
  ~Http2Client() { nghttp2_session_del(session_); }

  // Returns the stream id nghttp2 assigns. The nv entries point at the arguments and literals,
  // which live until submit returns, and nghttp2 copies them. Only POST gets a data provider;
  // every other method ends its stream with the HEADERS frame.
  int32_t submit(std::string_view method, std::string_view path, std::string body = {}) {
    auto header = [](std::string_view name, std::string_view value) {
      return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                        value.size(), NGHTTP2_NV_FLAG_NONE};
    };
    const nghttp2_nv headers[] = {header(":method", method), header(":scheme", "http"),
                                  header(":authority", "127.0.0.1"), header(":path", path)};
    // std::list never moves its elements, so the pointer handed to the provider stays valid as
    // more bodies are added.
    bodies_.push_back(std::move(body));
    nghttp2_data_provider provider{};
    provider.source.ptr = &bodies_.back();
    provider.read_callback = &read_body;
    const bool has_body = method == "POST";
    const int32_t id = nghttp2_submit_request(session_, nullptr, headers, std::size(headers),
                                              has_body ? &provider : nullptr, nullptr);
    // Creating the entry now makes run() wait for this stream before any frame of it arrives.
    replies_[id];
    return id;
  }

  // Exchanges frames until every submitted stream is closed (or the connection is).
  void run() {
    // Each round flushes everything nghttp2 has queued and stops once every submitted stream is
    // closed. Otherwise it blocks for the next read and feeds it in; a read error or an nghttp2
    // error also ends the loop.
    for (;;) {
      const uint8_t* data = nullptr;
      for (ssize_t n; (n = nghttp2_session_mem_send(session_, &data)) > 0;)
        asio::write(socket_, asio::buffer(data, static_cast<std::size_t>(n)));
      if (std::all_of(replies_.begin(), replies_.end(),
                      [](const auto& r) { return r.second.closed; }))
        return;
      char chunk[65536];
      boost::system::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
      if (ec) return;
      if (nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(chunk), n) < 0)
        return;
    }
  }

  const Reply& reply(int32_t id) { return replies_[id]; }
  // The value the server announced for this setting in its SETTINGS frame.
  uint32_t server_setting(nghttp2_settings_id id) {
    return nghttp2_session_get_remote_settings(session_, id);
  }

 private:
  static Http2Client& self(void* user_data) { return *static_cast<Http2Client*>(user_data); }
  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                       size_t name_length, const uint8_t* value, size_t value_length, uint8_t,
                       void* user_data) {
    self(user_data).replies_[frame->hd.stream_id].headers.emplace_back(
        std::string(reinterpret_cast<const char*>(name), name_length),
        std::string(reinterpret_cast<const char*>(value), value_length));
    return 0;
  }
  static int on_data(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data,
                     size_t length, void* user_data) {
    self(user_data).replies_[stream_id].body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }
  static int on_close(nghttp2_session*, int32_t stream_id, uint32_t, void* user_data) {
    self(user_data).replies_[stream_id].closed = true;
    return 0;
  }
  // Hands out the body from the front, erasing what was sent, and sets EOF once it is empty. An
  // empty body gives EOF at once with zero bytes.
  static ssize_t read_body(nghttp2_session*, int32_t, uint8_t* buffer, size_t length,
                           uint32_t* flags, nghttp2_data_source* source, void*) {
    auto& body = *static_cast<std::string*>(source->ptr);
    const std::size_t count = std::min(length, body.size());
    std::copy_n(body.data(), count, buffer);
    body.erase(0, count);
    if (body.empty()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(count);
  }

  tcp::socket& socket_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, Reply> replies_;
  std::list<std::string> bodies_;
};

// Twenty pings, /logs, HEAD, a small and an oversized /start, and the pipe probe all share one
// connection. The probe is answered from a spawned task; the others are answered while the frames
// are read.
TEST_F(HubServer, Http2StreamsOfOneConnectionGetTheirReplies) {
  for (int i = 0; i < 3; ++i) log_line("h2 entry " + std::to_string(i));
  const std::string logs = log_joined();
  using Headers = std::vector<std::pair<std::string, std::string>>;
  auto headers = [](std::string status, std::string type, std::size_t length) {
    return Headers{
        {":status", status}, {"content-type", type}, {"content-length", std::to_string(length)}};
  };
  const std::string text = "text/plain; charset=utf-8";
  const std::string not_allowed = "HTTP method not allowed";

  tcp::socket socket = connect();
  Http2Client client(socket);
  std::vector<int32_t> pings;
  for (int i = 0; i < 20; ++i) pings.push_back(client.submit("GET", "/ping"));
  const int32_t logs_id = client.submit("GET", "/logs");
  const int32_t head_id = client.submit("HEAD", "/ping");
  const int32_t start_id = client.submit("POST", "/start", R"({"path":"p","arg":"a"})");
  // 1048577 bytes, one over the limit, so only this stream gets the 400.
  const int32_t big_id =
      client.submit("POST", "/start", std::string(MAX_REQUEST_BODY_BYTES + 1, ' '));
  const int32_t probe_id = client.submit("GET", "/pipe-probe");
  client.run();

  // The announced settings equal the server's constants.
  EXPECT_EQ(client.server_setting(NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE), 1048576u);
  EXPECT_EQ(client.server_setting(NGHTTP2_SETTINGS_MAX_FRAME_SIZE), 16384u);
  EXPECT_EQ(client.server_setting(NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE), 16777216u);
  for (const int32_t id : pings) {
    EXPECT_EQ(client.reply(id).headers, headers("200", text, 64)) << id;
    EXPECT_EQ(client.reply(id).body, std::string(ALLOWED_CORE_DIGEST)) << id;
  }
  EXPECT_EQ(client.reply(logs_id).headers, headers("200", "text/plain", logs.size()));
  EXPECT_EQ(client.reply(logs_id).body, logs);
  EXPECT_EQ(client.reply(head_id).headers, headers("405", text, not_allowed.size()));
  EXPECT_EQ(client.reply(head_id).body, "") << "a reply to HEAD carries no body";
  EXPECT_EQ(client.reply(start_id).headers, headers("200", text, 0));
  const std::string too_large = "Request body read error: body exceeds the limit of " +
                                std::to_string(MAX_REQUEST_BODY_BYTES) + " bytes";
  EXPECT_EQ(client.reply(big_id).headers, headers("400", text, too_large.size()));
  EXPECT_EQ(client.reply(big_id).body, too_large);
  const std::string probe = to_json(backend.probe_result);
  EXPECT_EQ(client.reply(probe_id).headers, headers("200", "application/json", probe.size()));
  EXPECT_EQ(client.reply(probe_id).body, probe);
  // Only the small /start reached the backend; the oversized one was refused.
  ASSERT_EQ(backend.started.size(), 1u);
  EXPECT_EQ(backend.started[0], (StartParams{"p", "a"}));
}

// Another acceptor holds the port, so the bind fails and serve_hub returns the error at once
// without serving.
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
  // The message carries the system error code in the form "(os error N)".
  EXPECT_NE(result->message.find("(os error " + std::to_string(result->error.code) + ")"),
            std::string::npos);
#ifdef _WIN32
  EXPECT_EQ(result->error.code, 10048u);  // WSAEADDRINUSE
#endif
}

}  // namespace
}  // namespace quorvane
