/*
 * Routes a request with match_route and answers every route but the pipe probe at once. The probe
 * runs on the blocking pool, and the request's coroutine then resumes on its own executor with the
 * result. A probe that throws, or that the pool cannot queue, gives the JSON of
 * join_failure_result instead of an error status.
 */
#include "service/hub/request_handler.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <optional>

#include "service/hub/core_digest.h"
#include "service/hub/log_ring.h"
#include "service/hub/route_table.h"

namespace quorvane {
namespace {

namespace asio = boost::asio;

// Runs the probe on the blocking pool and resumes the request's task with its result; nothing
// (an empty optional) when the pool could not run it or the probe failed instead of returning.
asio::awaitable<std::optional<ProbeResult>> probe_on_pool(HubContext& context) {
  auto executor = co_await asio::this_coro::executor;
  auto initiate = [&context, executor](auto handler) {
    using Handler = decltype(handler);
    // The handler is held in a shared_ptr so that the pool task and the post back can both hold a
    // copy of it.
    auto shared = std::make_shared<Handler>(std::move(handler));
    auto deliver = [shared, executor](std::optional<ProbeResult> result) {
      // Posting back to the request's executor makes the coroutine resume there and not on a pool
      // thread.
      asio::post(executor,
                 [shared, result = std::move(result)]() mutable { (*shared)(std::move(result)); });
    };
    const bool queued = context.blocking_pool.submit([&context, deliver] {
      std::optional<ProbeResult> result;
      // An exception from run_probe leaves result empty, and the caller turns that into the join
      // failure record.
      try {
        result = context.backend.run_probe();
      } catch (...) {
      }
      deliver(std::move(result));
    });
    // When the pool refuses the task, the empty result is delivered from this thread, still
    // through a post.
    if (!queued) deliver(std::nullopt);
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                          void(std::optional<ProbeResult>)>(initiate,
                                                                            asio::use_awaitable);
}

}  // namespace

std::optional<HttpResponse> answer_at_once(const HttpRequest& request, HubContext& context) {
  RouteMatch match = match_route(request);
  if (auto* refusal = std::get_if<HttpResponse>(&match)) return std::move(*refusal);

  const MatchedRoute& matched = std::get<MatchedRoute>(match);
  switch (matched.route) {
    case Route::Ping:
      return text_reply(std::string(ALLOWED_CORE_DIGEST));
    case Route::Start:
      return text_reply(context.backend.start_core(matched.start_params));
    case Route::Stop:
      return text_reply(context.backend.stop_core());
    case Route::Logs:
      return HttpResponse{200, std::string(TEXT_PLAIN), log_joined()};
    case Route::PipeProbe:
      return std::nullopt;
  }
  // Reached only for a route value that none of the cases above handles.
  return HttpResponse{500, std::string(TEXT_UTF8), "internal error"};
}

asio::awaitable<HttpResponse> serve_pipe_probe(HubContext& context) {
  std::optional<ProbeResult> result = co_await probe_on_pool(context);
  co_return HttpResponse{200, std::string(APPLICATION_JSON),
                         to_json(result ? *result : join_failure_result())};
}

asio::awaitable<HttpResponse> serve_request(HttpRequest request, HubContext& context) {
  if (auto reply = answer_at_once(request, context)) co_return std::move(*reply);
  co_return co_await serve_pipe_probe(context);
}

}  // namespace quorvane
