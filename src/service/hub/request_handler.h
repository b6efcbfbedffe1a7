#pragma once
// Serves one request: matching, then the route's work.

#include <boost/asio/awaitable.hpp>
#include <optional>

#include "service/hub/http_types.h"
#include "service/hub/hub_backend.h"
#include "service/runtime/blocking_pool.h"

namespace quorvane {

struct HubContext {
  HubBackend& backend;
  BlockingPool& blocking_pool;
};

boost::asio::awaitable<HttpResponse> serve_request(HttpRequest request, HubContext& context);

// What serve_request gives, split for the protocol loops: every reply but the pipe probe's is
// ready at once, so those need no task of their own. Nothing means the pipe probe, whose reply
// serve_pipe_probe gives.
std::optional<HttpResponse> answer_at_once(const HttpRequest& request, HubContext& context);
boost::asio::awaitable<HttpResponse> serve_pipe_probe(HubContext& context);

}  // namespace quorvane
