#pragma once
// Matching a request to the five routes, and every reply that does not need a route's work.

#include <string_view>
#include <variant>

#include "service/hub/http_types.h"
#include "service/hub/start_params.h"

namespace quorvane {

inline constexpr std::string_view TEXT_UTF8 = "text/plain; charset=utf-8";
inline constexpr std::string_view TEXT_PLAIN = "text/plain";
inline constexpr std::string_view APPLICATION_JSON = "application/json";

enum class Route { Ping, Start, Stop, Logs, PipeProbe };

// A request some route accepted; `start` carries its parsed body.
struct MatchedRoute {
  Route route;
  StartParams start_params;
};

// Either the route that serves the request, or the reply that refuses it.
using RouteMatch = std::variant<MatchedRoute, HttpResponse>;

RouteMatch match_route(const HttpRequest& request);

// A request from a web page (a cross-site Origin, or a Host that is not loopback, as with DNS
// rebinding) must never reach the routes: the API is for the local GUI only.
bool is_loopback_host_header(std::string_view host);
bool is_loopback_origin(std::string_view origin);

HttpResponse text_reply(std::string body);

}  // namespace quorvane
