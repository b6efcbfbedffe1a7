#include "service/hub/hub_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <mutex>
#include <unordered_set>

#include "service/hub/connection.h"
#include "service/hub/log_ring.h"
#include "watchdog/watchdog.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr auto ACCEPT_RETRY_DELAY = std::chrono::seconds(1);

// The open connections; when draining, the last one to close wakes the server.
class ConnectionSet {
 public:
  explicit ConnectionSet(std::function<void()> on_empty) : on_empty_(std::move(on_empty)) {}

  void add(const std::shared_ptr<Connection>& connection) {
    std::lock_guard guard(lock_);
    connections_.insert(connection.get());
    all_.push_back(connection);
  }

  void remove(Connection* connection) {
    bool now_empty = false;
    {
      std::lock_guard guard(lock_);
      connections_.erase(connection);
      std::erase_if(all_, [](const std::weak_ptr<Connection>& c) { return c.expired(); });
      now_empty = draining_ && connections_.empty();
    }
    if (now_empty) on_empty_();
  }

  // Asks every open connection to finish; true when none is open.
  bool drain() {
    std::vector<std::shared_ptr<Connection>> open;
    {
      std::lock_guard guard(lock_);
      draining_ = true;
      for (auto& weak : all_)
        if (auto c = weak.lock()) open.push_back(std::move(c));
    }
    for (auto& c : open) c->begin_shutdown();
    return empty();
  }

  bool empty() const {
    std::lock_guard guard(lock_);
    return connections_.empty();
  }

 private:
  mutable std::mutex lock_;
  std::unordered_set<Connection*> connections_;
  std::vector<std::weak_ptr<Connection>> all_;
  bool draining_ = false;
  std::function<void()> on_empty_;
};

bool is_peer_failure(const boost::system::error_code& ec) {
  return ec == asio::error::connection_refused || ec == asio::error::connection_aborted ||
         ec == asio::error::connection_reset;
}

std::string endpoint_text(const tcp::endpoint& endpoint) {
  return endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
}

std::optional<BindError> bind_listener(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
  boost::system::error_code ec;
  Status exclusive = success();
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) exclusive = make_listener_exclusive(acceptor);
  if (!ec && !exclusive)
    ec.assign(static_cast<int>(exclusive.error().code), asio::error::get_system_category());
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) return std::nullopt;
  const OsError error{static_cast<std::uint32_t>(ec.value())};
  return BindError{"error binding to " + endpoint_text(endpoint) +
                       ": error creating server listener: " + describe(error),
                   error};
}

asio::awaitable<void> serve_connection(std::shared_ptr<Connection> connection,
                                       std::shared_ptr<ConnectionSet> connections) {
  try {
    co_await connection->run();
  } catch (...) {
  }
  connection->close();
  connections->remove(connection.get());
}

// The listener, and the timer the accept loop sleeps on (its back-off after a failed accept, then
// the wait for the last connection to close).
struct ListenerState {
  explicit ListenerState(const asio::any_io_executor& strand) : acceptor(strand), wakeup(strand) {}
  tcp::acceptor acceptor;
  asio::steady_timer wakeup;
  bool stopping = false;
};

asio::awaitable<void> wait_for_wakeup(ListenerState& state) {
  boost::system::error_code ignored;
  co_await state.wakeup.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

}  // namespace

tcp::endpoint hub_addr() { return {asio::ip::address_v4::loopback(), HUB_PORT}; }

asio::awaitable<std::optional<BindError>> serve_hub(asio::any_io_executor io,
                                                    ShutdownReceiver shutdown, HubContext& context,
                                                    HubOptions options) {
  auto executor = co_await asio::this_coro::executor;  // a strand of `io`
  // Shared with callbacks that may still run after this coroutine has returned: the signal's,
  // and the last connection's close. They reach it through weak references on the strand.
  auto state = std::make_shared<ListenerState>(executor);
  if (auto error = bind_listener(state->acceptor, options.endpoint)) co_return error;
  if (options.on_listening) options.on_listening(state->acceptor.local_endpoint().port());

  const std::weak_ptr<ListenerState> weak_state = state;
  auto on_strand = [executor, weak_state](auto step) {
    asio::post(executor, [weak_state, step] {
      if (auto alive = weak_state.lock()) step(*alive);
    });
  };
  auto connections = std::make_shared<ConnectionSet>(
      [on_strand] { on_strand([](ListenerState& s) { s.wakeup.cancel(); }); });
  shutdown.on_fired([on_strand] {
    on_strand([](ListenerState& s) {
      s.stopping = true;
      boost::system::error_code ignored;
      s.acceptor.close(ignored);
      s.wakeup.cancel();
    });
  });

  while (!state->stopping) {
    boost::system::error_code ec;
    [[maybe_unused]] auto socket = co_await state->acceptor.async_accept(
        asio::make_strand(io), asio::redirect_error(asio::use_awaitable, ec));
    if (state->stopping) break;
    if (ec) {
      if (is_peer_failure(ec)) continue;
      // Out of sockets or memory: pause, then try again; the server never ends for this.
      state->wakeup.expires_after(ACCEPT_RETRY_DELAY);
      co_await wait_for_wakeup(*state);
      continue;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(TcpSocket(std::move(socket)), context);
    connections->add(connection);
    asio::co_spawn(connection->socket().get_executor(), serve_connection(connection, connections),
                   asio::detached);
  }

  // Graceful shutdown: no new connections; idle ones close now, busy ones when done.
  boost::system::error_code ignored;
  state->acceptor.close(ignored);
  while (!connections->drain()) {
    state->wakeup.expires_at(asio::steady_timer::time_point::max());
    co_await wait_for_wakeup(*state);
  }
  co_return std::nullopt;
}

asio::awaitable<std::optional<BindError>> run_hub(ShutdownReceiver shutdown, HubContext& context,
                                                  HubOptions options) {
  log_line(std::string("[helper] startup marker ") + STARTUP_MARKER);
  asio::any_io_executor executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, watchdog_loop(), asio::detached);
  // The accept loop and the shutdown bookkeeping share a strand, so the signal, the last
  // connection's close and the loop never race.
  co_return co_await asio::co_spawn(
      asio::make_strand(executor),
      serve_hub(executor, std::move(shutdown), context, std::move(options)), asio::use_awaitable);
}

}  // namespace quorvane
