#pragma once
// The probe's echo side: accepts one client within its accept window and sends its one
// frame back. Its reads and writes end shortly after that window, whatever the client does.

#include <memory>

#include "pipe_probe/pipe_stream.h"
#include "pipe_probe/probe_platform.h"

namespace quorvane {

inline constexpr std::string_view ACCEPT_TIMEOUT_TEXT = "accept timeout";

// Thread body. Closes the server before it returns; its waiter discards the outcome.
IoStatus probe_echo_server(std::unique_ptr<PipeServer> server);

}  // namespace quorvane
