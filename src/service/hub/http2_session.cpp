// HTTP/2 over plain TCP with prior knowledge: streams of one connection are served concurrently.

#include <nghttp2/nghttp2.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <map>
#include <optional>

#include "service/hub/connection.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;

// Used twice: as the per-stream initial window announced in SETTINGS and, in start, as the
// connection-level receive window. A client may therefore have up to 1 MiB of request data in
// flight on one stream and on the connection as a whole before it must wait for a window update.
constexpr std::uint32_t INITIAL_WINDOW_BYTES = 1048576;
constexpr std::uint32_t MAX_FRAME_BYTES = 16384;
// The same 16 MiB that the HTTP/1 parser allows for headers.
constexpr std::uint32_t MAX_HEADER_LIST_BYTES = 16777216;
// Header blocks may span many CONTINUATION frames up to the header list limit.
constexpr std::size_t MAX_CONTINUATIONS = MAX_HEADER_LIST_BYTES / MAX_FRAME_BYTES + 1;

// Per-stream state, created when a request's HEADERS begin and erased when nghttp2 reports the
// stream closed. Request fields and body accumulate here while frames arrive; after respond, the
// reply body waits here for read_reply to copy it out in pieces.
struct Stream {
  HttpRequest request;
  // Set on the first dispatch, so the stream is answered at most once even if dispatch is reached
  // again for it.
  bool dispatched = false;
  std::string reply_body;
  // How many bytes of reply_body read_reply has already handed to nghttp2; the reply is complete
  // when this reaches reply_body.size().
  std::size_t reply_offset = 0;
};

// Owns one nghttp2 server session over a Connection. The read side (run) feeds socket bytes to
// nghttp2, whose callbacks build Stream entries and answer them. A separate write_loop coroutine
// drains nghttp2's outgoing frames to the socket and sleeps on wakeup_ until wake_writer cancels
// it. The write loop and the probe handlers each hold a shared_ptr, so the session lives as long
// as any of them.
class Http2Session : public std::enable_shared_from_this<Http2Session> {
 public:
  explicit Http2Session(std::shared_ptr<Connection> connection)
      : connection_(std::move(connection)), wakeup_(connection_->socket().get_executor()) {}

  ~Http2Session() {
    if (session_) nghttp2_session_del(session_);
  }

  // Creates the server session with this object as user_data for every callback, then queues the
  // initial SETTINGS and widens the connection window. Nothing is sent here; the write loop
  // flushes it. Returns false if any nghttp2 call fails, and serve_http2 then ends without
  // serving.
  bool start() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &on_data_chunk);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &on_frame);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_stream_close);
    nghttp2_option* options = nullptr;
    nghttp2_option_new(&options);
    // Allows 16777216 / 16384 + 1 = 1025 CONTINUATION frames, so a header list at the size limit,
    // split into minimum-size frames, is not refused for its frame count alone.
    nghttp2_option_set_max_continuations(options, MAX_CONTINUATIONS);
    const int rv = nghttp2_session_server_new2(&session_, callbacks, this, options);
    nghttp2_option_del(options);
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) return false;

    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, INITIAL_WINDOW_BYTES},
        {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, MAX_FRAME_BYTES},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, MAX_HEADER_LIST_BYTES},
    };
    // Stream id 0 addresses the connection itself, so this raises the connection-level receive
    // window to the same 1 MiB as each stream.
    return nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings)) ==
               0 &&
           nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0,
                                                 INITIAL_WINDOW_BYTES) == 0;
  }

  // Serves until the peer or nghttp2 ends the connection. The bytes the caller already read go
  // first, then the socket is read in 16 KiB chunks. Each chunk is processed synchronously by
  // nghttp2, whose callbacks may submit replies.
  asio::awaitable<void> run(std::string initial_bytes) {
    // Marked busy for its whole life; a shutdown is handled by the reaction below, which sends
    // GOAWAY and lets open streams finish.
    connection_->set_idle(false);
    // Holds only a weak reference, so the registered reaction does not keep the session alive, and
    // a shutdown after the session is gone does nothing.
    connection_->set_shutdown_reaction([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->goaway();
    });
    // Covers a shutdown that began before the reaction was registered.
    if (connection_->shutting_down()) goaway();
    // The write loop starts before the first receive, so the SETTINGS queued in start leave as
    // soon as it runs.
    asio::co_spawn(connection_->socket().get_executor(), write_loop(shared_from_this()),
                   asio::detached);
    // receive returns false when nghttp2 rejects the bytes, for instance a bad client preface; the
    // read loop is then skipped and the connection finishes.
    if (receive(initial_bytes)) {
      char chunk[16384];
      // closed_ is also set when the write loop ends and calls finish, so a failed write stops
      // reading once the pending read returns.
      while (!closed_) {
        boost::system::error_code ec;
        [[maybe_unused]] auto n = co_await connection_->socket().async_read_some(
            asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
        if (ec || !receive(std::string_view(chunk, n))) break;
      }
    }
    // Idempotent: whichever of run and write_loop ends first closes the connection and cancels the
    // writer's timer.
    finish();
  }

 private:
  static Http2Session& self(void* user_data) { return *static_cast<Http2Session*>(user_data); }

  // Only a request's HEADERS creates a Stream, since operator[] default-constructs it. Trailers
  // and other header blocks leave streams_ unchanged, and the later callbacks ignore stream ids
  // that have no entry.
  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
      self(user_data).streams_[frame->hd.stream_id];
    return 0;
  }

  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                       size_t name_length, const uint8_t* value, size_t value_length, uint8_t,
                       void* user_data) {
    auto it = self(user_data).streams_.find(frame->hd.stream_id);
    if (it == self(user_data).streams_.end()) return 0;
    HttpRequest& request = it->second.request;
    const std::string_view key(reinterpret_cast<const char*>(name), name_length);
    const std::string_view text(reinterpret_cast<const char*>(value), value_length);
    // Only these fields are kept; every other header, :scheme included, is dropped.
    if (key == ":method") {
      request.method = text;
    } else if (key == ":path") {
      request.target = text;
    } else if (key == ":authority" || (key == "host" && !request.host)) {
      request.host = text;
    } else if (key == "content-type") {
      request.content_type = text;
    } else if (key == "origin") {
      request.origin = text;
    }
    return 0;
  }

  static int on_data_chunk(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data,
                           size_t length, void* user_data) {
    auto it = self(user_data).streams_.find(stream_id);
    if (it == self(user_data).streams_.end()) return 0;
    HttpRequest& request = it->second.request;
    // Once the limit is exceeded the rest of the body is discarded. The stream still completes and
    // is dispatched, so the route can report body_error.
    if (request.body_error) return 0;
    // With the limit at 1048576, a body that reaches exactly 1048576 bytes is kept. The chunk that
    // would make it 1048577 sets the error and frees what was collected.
    if (request.body.size() + length > MAX_REQUEST_BODY_BYTES) {
      request.body_error =
          "body exceeds the limit of " + std::to_string(MAX_REQUEST_BODY_BYTES) + " bytes";
      request.body.clear();
      return 0;
    }
    request.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  // A request is complete when its HEADERS (no body) or its last DATA frame carries END_STREAM;
  // only then is it dispatched.
  static int on_frame(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    const bool request_frame = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
    if (request_frame && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
      self(user_data).dispatch(frame->hd.stream_id);
    return 0;
  }

  // After this, respond for the stream does nothing and read_reply fails for it, for example when
  // the client resets a stream whose probe is still running.
  static int on_stream_close(nghttp2_session*, int32_t stream_id, uint32_t, void* user_data) {
    self(user_data).streams_.erase(stream_id);
    return 0;
  }

  // Data source for a reply: copies the next slice of at most `length` bytes and sets EOF once the
  // offset reaches the end. An empty body yields 0 bytes with EOF on the first call. A stream that
  // has disappeared returns a temporary failure, which makes nghttp2 reset that stream only.
  static ssize_t read_reply(nghttp2_session*, int32_t stream_id, uint8_t* buffer, size_t length,
                            uint32_t* flags, nghttp2_data_source*, void* user_data) {
    auto it = self(user_data).streams_.find(stream_id);
    if (it == self(user_data).streams_.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    Stream& stream = it->second;
    const std::size_t count = std::min(length, stream.reply_body.size() - stream.reply_offset);
    std::copy_n(stream.reply_body.data() + stream.reply_offset, count, buffer);
    stream.reply_offset += count;
    if (stream.reply_offset == stream.reply_body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(count);
  }

  // Answers at once when the route can (the reply then leaves with the rest of this read's
  // frames); only the pipe probe, which waits for the blocking pool, gets a task of its own.
  void dispatch(int32_t stream_id) {
    auto it = streams_.find(stream_id);
    // Unknown or already answered streams are skipped.
    if (it == streams_.end() || it->second.dispatched) return;
    it->second.dispatched = true;
    std::optional<HttpResponse> ready;
    // An exception from a route becomes a 500 on this stream instead of escaping through nghttp2's
    // callback.
    try {
      ready = answer_at_once(it->second.request, connection_->context());
    } catch (...) {
      ready = internal_error();
    }
    if (ready) {
      respond(stream_id, std::move(*ready));
      return;
    }
    // Counted before spawning, so done() cannot end the connection while a probe reply is still to
    // come.
    ++handlers_running_;
    asio::co_spawn(connection_->socket().get_executor(), handle(shared_from_this(), stream_id),
                   asio::detached);
  }

  static HttpResponse internal_error() {
    return HttpResponse{500, "text/plain; charset=utf-8", "internal error"};
  }

  // Runs beside the read loop. After the probe it drops the count, submits the reply and wakes the
  // writer itself, because no receive follows to do it.
  static asio::awaitable<void> handle(std::shared_ptr<Http2Session> self, int32_t stream_id) {
    HttpResponse reply;
    try {
      reply = co_await serve_pipe_probe(self->connection_->context());
    } catch (...) {
      reply = internal_error();
    }
    --self->handlers_running_;
    self->respond(stream_id, std::move(reply));
    self->wake_writer();
  }

  // Does nothing once the session is closed or the stream has closed meanwhile. The name/value
  // pairs point into status, length and reply.content_type, which live until
  // nghttp2_submit_response returns; without a NO_COPY flag nghttp2 copies them. Only the body is
  // moved into the Stream, because read_reply reads it later by stream id.
  void respond(int32_t stream_id, HttpResponse reply) {
    auto it = streams_.find(stream_id);
    if (!closed_ && it != streams_.end()) {
      const std::string status = std::to_string(reply.status);
      const std::string length = std::to_string(reply.body.size());
      it->second.reply_body = std::move(reply.body);
      auto header = [](std::string_view name, std::string_view value) {
        return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                          reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                          value.size(), NGHTTP2_NV_FLAG_NONE};
      };
      const nghttp2_nv headers[] = {header(":status", status),
                                    header("content-type", reply.content_type),
                                    header("content-length", length)};
      nghttp2_data_provider provider{};
      provider.read_callback = &read_reply;
      nghttp2_submit_response(session_, stream_id, headers, std::size(headers), &provider);
    }
  }

  // nghttp2_session_mem_recv returns a negative code on a fatal error, which ends the read loop.
  // Replies that callbacks submitted during the call are flushed by waking the writer.
  bool receive(std::string_view bytes) {
    const auto consumed = nghttp2_session_mem_recv(
        session_, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    wake_writer();
    return consumed >= 0;
  }

  // Idempotent. GOAWAY names the last stream nghttp2 has processed, so streams up to it are still
  // answered. done() then ends the connection once streams_ is empty.
  void goaway() {
    if (closed_ || going_away_) return;
    going_away_ = true;
    nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE,
                          nghttp2_session_get_last_proc_stream_id(session_), NGHTTP2_NO_ERROR,
                          nullptr, 0);
    wake_writer();
  }

  // Nothing left to do: the peer is gone, or we are going away with every stream answered.
  bool done() const {
    if (closed_) return true;
    if (nghttp2_session_want_write(session_)) return false;
    // A running probe will still submit a reply, so the session waits for it before the read-side
    // checks.
    if (handlers_running_ > 0) return false;
    // When nghttp2 itself wants no more input, its side of the session is over.
    if (!nghttp2_session_want_read(session_)) return true;
    return going_away_ && streams_.empty();
  }

  // Collects everything nghttp2 has ready, running read_reply for DATA, into one buffer and writes
  // it with a single send. It then loops again, because frames may have been submitted while the
  // write was pending; a wake_writer during the send cancels no wait, so this recheck is what
  // catches it. With nothing to send, it ends when done() holds or sleeps until cancelled. Nothing
  // suspends between done() and the wait, so no wake-up is lost in between.
  static asio::awaitable<void> write_loop(std::shared_ptr<Http2Session> self) {
    std::string pending;
    while (!self->closed_) {
      const uint8_t* data = nullptr;
      for (;;) {
        const auto n = nghttp2_session_mem_send(self->session_, &data);
        if (n <= 0) break;
        pending.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
      }
      if (!pending.empty()) {
        const boost::system::error_code ec = co_await self->connection_->send(pending);
        pending.clear();
        if (ec) break;
        continue;
      }
      if (self->done()) break;
      self->wakeup_.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code woken;
      // The cancelled wait's error is ignored; the loop condition tells a wake-up from finish.
      co_await self->wakeup_.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    }
    self->finish();
  }

  void wake_writer() { wakeup_.cancel(); }

  void finish() {
    if (closed_) return;
    closed_ = true;
    wakeup_.cancel();
    connection_->close();
  }

  // Shared, so the detached write loop and probe tasks keep the connection alive through the
  // session.
  std::shared_ptr<Connection> connection_;
  asio::steady_timer wakeup_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, Stream> streams_;
  // Probe tasks spawned by dispatch that have not yet submitted their reply.
  std::size_t handlers_running_ = 0;
  bool going_away_ = false;
  bool closed_ = false;
};

}  // namespace

// Starts the session and runs it to the end; when start fails the coroutine returns at once.
asio::awaitable<void> serve_http2(std::shared_ptr<Connection> connection,
                                  std::string initial_bytes) {
  // Must be a shared_ptr, because run and the spawned tasks call shared_from_this and
  // weak_from_this.
  auto session = std::make_shared<Http2Session>(std::move(connection));
  if (!session->start()) co_return;
  co_await session->run(std::move(initial_bytes));
}

}  // namespace quorvane
