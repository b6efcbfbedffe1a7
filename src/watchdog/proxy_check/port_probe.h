#pragma once
// Whether something still accepts TCP connections on the GUI's loopback proxy port.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <string>

namespace quorvane {

// The whole probe, name resolution included.
inline constexpr std::chrono::milliseconds PORT_PROBE_TIMEOUT_MS{100};

// True when a TCP connection to host:port was established (and closed at once) within
// PORT_PROBE_TIMEOUT_MS. A host that is not a loopback host gives false without any network
// activity; resolution failures, refusals and the time-out give false.
boost::asio::awaitable<bool> port_in_use(std::string host, std::uint16_t port);

}  // namespace quorvane
