/*
 * Probes a loopback host:port within PORT_PROBE_TIMEOUT_MS. port_in_use refuses non-loopback
 * hosts, then awaits race_deadline on a fresh strand. race_deadline arms the timer, spawns attempt
 * detached and waits on the timer. attempt resolves the host (literal addresses skip the resolver)
 * and tries each endpoint in turn. If attempt finishes first, it stores its result and cancels the
 * timer. If the timer fires first, race_deadline stores false and cancels the resolver and socket.
 * The shared ProbeState keeps all of this alive for whichever side finishes last.
 */
#include "watchdog/proxy_check/port_probe.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>
#include <vector>

#include "watchdog/proxy_check/loopback.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Strand = asio::strand<asio::any_io_executor>;

// Shared by the connection attempt and the deadline. Both run on one strand, so whichever ends
// first decides; the attempt may outlive the probe (a resolver thread cannot be interrupted) and
// then only finds the result already taken.
struct ProbeState {
  // All three I/O objects are bound to the one strand, so their completions never run at the same
  // time.
  explicit ProbeState(const Strand& strand) : resolver(strand), socket(strand), deadline(strand) {}
  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer deadline;
  // Empty while the race is undecided. The first side to set it wins, and the other side only
  // reads it.
  std::optional<bool> result;
};

asio::awaitable<std::vector<tcp::endpoint>> endpoints_of(ProbeState& state, const std::string& host,
                                                         std::uint16_t port) {
  boost::system::error_code error;
  const auto literal = asio::ip::make_address(host, error);
  // A literal address such as "::1" becomes a single endpoint without asking the resolver.
  if (!error) co_return std::vector<tcp::endpoint>{{literal, port}};
  // Flags without address_configured: a machine with only loopback addresses still resolves
  // localhost.
  const auto results = co_await state.resolver.async_resolve(
      host, std::to_string(port), tcp::resolver::numeric_service,
      asio::redirect_error(asio::use_awaitable, error));
  std::vector<tcp::endpoint> endpoints;
  // A resolution error gives an empty list, and connect_any then returns false.
  if (error) co_return endpoints;
  for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  co_return endpoints;
}

asio::awaitable<bool> connect_any(ProbeState& state, const std::vector<tcp::endpoint>& endpoints) {
  for (const auto& endpoint : endpoints) {
    // Checked before each endpoint, so after the deadline no further connection is started.
    if (state.result) co_return false;  // abandoned at the deadline
    boost::system::error_code error;
    // Closing first discards the socket left by a failed attempt on the previous endpoint.
    // async_connect opens it again for this endpoint's protocol.
    state.socket.close(error);
    co_await state.socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, error));
    if (!error) {
      // Nothing is sent. The connection is closed as soon as it is established.
      state.socket.close(error);
      co_return true;
    }
  }
  co_return false;
}

// Takes the state by shared_ptr and the host by value, so the detached coroutine still owns them
// after race_deadline has returned.
asio::awaitable<void> attempt(std::shared_ptr<ProbeState> state, std::string host,
                              std::uint16_t port) {
  const auto endpoints = co_await endpoints_of(*state, host, port);
  const bool connected = co_await connect_any(*state, endpoints);
  // The deadline has already decided, so this late result is thrown away.
  if (state->result) co_return;
  state->result = connected;
  // Wakes race_deadline early. The abort error is swallowed there by redirect_error.
  state->deadline.cancel();
}

asio::awaitable<bool> race_deadline(Strand strand, std::string host, std::uint16_t port) {
  auto state = std::make_shared<ProbeState>(strand);
  // The timer is armed before the attempt is spawned, so resolution counts against the whole
  // timeout.
  state->deadline.expires_after(PORT_PROBE_TIMEOUT_MS);
  asio::co_spawn(strand, attempt(state, std::move(host), port), asio::detached);
  boost::system::error_code error;
  co_await state->deadline.async_wait(asio::redirect_error(asio::use_awaitable, error));
  // A result is already present here only when the attempt won and cancelled the timer.
  if (state->result) co_return *state->result;
  // Set before the cancels, so the attempt, when it resumes, finds the result taken.
  state->result = false;
  state->resolver.cancel();
  state->socket.close(error);
  co_return false;
}

}  // namespace

asio::awaitable<bool> port_in_use(std::string host, std::uint16_t port) {
  if (!is_loopback_host(host)) co_return false;
  // A new strand on the caller's executor, so the probe's own handlers are serialised.
  Strand strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, race_deadline(strand, std::move(host), port),
                                    asio::use_awaitable);
}

}  // namespace quorvane
