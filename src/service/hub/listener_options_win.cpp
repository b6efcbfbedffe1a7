/*
 * Sets SO_EXCLUSIVEADDRUSE on the acceptor's socket so no other socket can share its port; a
 * failure returns the WinSock error as an OsError.
 */
#include <winsock2.h>

#include "service/hub/hub_server.h"

namespace quorvane {

Status make_listener_exclusive(boost::asio::ip::tcp::acceptor& acceptor) {
  const BOOL on = TRUE;
  if (setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0)
    return OsError{static_cast<std::uint32_t>(WSAGetLastError())};
  return success();
}

}  // namespace quorvane
