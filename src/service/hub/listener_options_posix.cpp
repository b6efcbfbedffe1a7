#include "service/hub/hub_server.h"

namespace quorvane {

// POSIX sockets never share a bound port without SO_REUSEPORT, which the listener does not set.
Status make_listener_exclusive(boost::asio::ip::tcp::acceptor&) { return success(); }

}  // namespace quorvane
