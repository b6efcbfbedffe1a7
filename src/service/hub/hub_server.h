#pragma once
// The control API's HTTP server on 127.0.0.1:47992.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "common/result.h"
#include "service/hub/request_handler.h"
#include "service/runtime/shutdown_signal.h"

namespace quorvane {

inline constexpr std::uint16_t HUB_PORT = 47992;
inline constexpr const char* STARTUP_MARKER = "KORVEST_HELPER_PORT=47992";

boost::asio::ip::tcp::endpoint hub_addr();

struct HubOptions {
  boost::asio::ip::tcp::endpoint endpoint = hub_addr();
  // Told the bound port once the listener is up (tests bind port 0).
  std::function<void(std::uint16_t)> on_listening;
};

// Writes the startup line, starts the watchdog loop, serves until the signal completes and the
// last connection has closed. Fails only when the listener cannot be bound; the error then
// holds the text "error binding to 127.0.0.1:47992: error creating server listener ...".
struct BindError {
  std::string message;
  OsError error;
};
boost::asio::awaitable<std::optional<BindError>> run_hub(ShutdownReceiver shutdown,
                                                         HubContext& context,
                                                         HubOptions options = {});

// Serving only: the listener, the connections and the graceful shutdown (no startup line, no
// watchdog). Tests and benchmarks run the server through this. It must run on a strand of
// `io`; each connection gets a strand of its own on `io`.
boost::asio::awaitable<std::optional<BindError>> serve_hub(boost::asio::any_io_executor io,
                                                           ShutdownReceiver shutdown,
                                                           HubContext& context, HubOptions options);

// Platform socket options of the listener: on Windows SO_EXCLUSIVEADDRUSE, so that no other
// process can bind the same port beside the service. Never SO_REUSEADDR.
Status make_listener_exclusive(boost::asio::ip::tcp::acceptor& acceptor);

}  // namespace quorvane
