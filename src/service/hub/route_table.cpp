/*
 * Refuses with 403 any request whose Host or Origin header is not a loopback authority. It then
 * matches the request against a fixed table of five method and first-path-segment pairs. Each
 * entry either matches or yields a refusal, and the refusals are ranked so the reply gives the
 * most specific reason: a bad start body beats a wrong method, which beats not found. The start
 * entry also checks the content type and parses the body into the StartParams that the match
 * carries.
 */
#include "service/hub/route_table.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace quorvane {
namespace {

struct RouteEntry {
  Route route;
  std::string_view method;
  std::string_view segment;
};

// Only the Start entry can yield an Other refusal, so among the other entries the ranking in
// outranks decides by kind alone.
constexpr std::array<RouteEntry, 5> ROUTES{{
    {Route::Ping, "GET", "ping"},
    {Route::Start, "POST", "start"},
    {Route::Stop, "POST", "stop"},
    {Route::Logs, "GET", "logs"},
    {Route::PipeProbe, "GET", "pipe-probe"},
}};

enum class RefusalKind { NotFound, MethodNotAllowed, Other };

struct Refusal {
  RefusalKind kind;
  HttpResponse reply;
};

Refusal refusal(RefusalKind kind, unsigned status, std::string body) {
  return {kind, HttpResponse{status, std::string(TEXT_UTF8), std::move(body)}};
}

// Not found gives way to everything, method-not-allowed to everything but not found; of two
// other refusals the higher status wins, the earlier one on a tie.
bool outranks(const Refusal& candidate, const Refusal& current) {
  if (current.kind == RefusalKind::NotFound) return candidate.kind != RefusalKind::NotFound;
  if (current.kind == RefusalKind::MethodNotAllowed) return candidate.kind == RefusalKind::Other;
  // For example, an Other refusal with 415 replaces one with 400, but an equal status keeps the
  // refusal already held.
  return candidate.kind == RefusalKind::Other && candidate.reply.status > current.reply.status;
}

std::string_view first_segment(std::string_view target) {
  // The query is cut first and then one leading slash is removed: "/ping/more?x=1" becomes
  // "ping/more" and then "ping". Both "/" and "" give the empty segment.
  target = target.substr(0, target.find('?'));
  if (!target.empty() && target.front() == '/') target.remove_prefix(1);
  return target.substr(0, target.find('/'));
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // These are the characters an HTTP token allows besides letters and digits.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// "application/json" with any parameters, case-insensitively; "*/*" is not JSON.
bool is_json_media_type(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Any control byte other than tab, as well as DEL and any non-ASCII byte, refuses the whole
    // value; "application/json\x01" is one example.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return false;
  }
  // Parameters after the first ';' are ignored and surrounding spaces and tabs are trimmed, so
  // "Application/JSON; charset=utf-8" counts as JSON.
  const std::string_view essence = trim_ows(value.substr(0, value.find(';')));
  const auto slash = essence.find('/');
  if (slash == std::string_view::npos) return false;
  const std::string_view type = essence.substr(0, slash);
  const std::string_view subtype = essence.substr(slash + 1);
  if (!is_token(type) || !is_token(subtype)) return false;
  return lower_ascii(type) == "application" && lower_ascii(subtype) == "json";
}

std::optional<Refusal> check_start_request(const HttpRequest& request, StartParams& params) {
  // The checks run in this order: content type, then body read error, then parsing, and the first
  // failure becomes the refusal. A request with no Content-Type header skips the first check.
  if (request.content_type && !is_json_media_type(*request.content_type))
    return refusal(RefusalKind::Other, 415, "The request's content-type is not supported");
  if (request.body_error)
    return refusal(RefusalKind::Other, 400, "Request body read error: " + *request.body_error);
  auto parsed = parse_start_params(request.body);
  if (auto* error = std::get_if<JsonError>(&parsed))
    return refusal(RefusalKind::Other, 400, "Request body deserialize error: " + error->message);
  params = std::move(std::get<StartParams>(parsed));
  return std::nullopt;
}

bool is_decimal_byte(std::string_view part) {
  if (part.empty() || part.size() > 3) return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // At most three digits, all of them consumed by from_chars, and a value of at most 255; "256",
  // "1a" and "" fail.
  return ec == std::errc{} && end == part.data() + part.size() && value <= 255;
}

bool is_ipv4_loopback(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  for (;;) {
    const auto dot = host.find('.');
    if (!is_decimal_byte(host.substr(0, dot))) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

bool is_port(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// host [":" port], with the host "localhost", 127.x.x.x or "[::1]".
bool is_loopback_authority(std::string_view authority) {
  std::string_view host = authority;
  // A bracketed host must close with ']' and be followed by nothing, or by ':' and a port; "[::1]"
  // is the only bracketed host accepted.
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && is_port(rest.substr(1)))) return false;
    return host == "[::1]";
  }
  // The last colon separates the port, so "LOCALHOST:47992" becomes the host "LOCALHOST", which is
  // lowercased before the comparison.
  const auto colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    if (!is_port(authority.substr(colon + 1))) return false;
    host = authority.substr(0, colon);
  }
  return lower_ascii(host) == "localhost" || is_ipv4_loopback(host);
}

}  // namespace

bool is_loopback_host_header(std::string_view host) {
  return is_loopback_authority(trim_ows(host));
}

bool is_loopback_origin(std::string_view origin) {
  // The scheme is compared case-insensitively. Anything after the authority, such as "/x", makes
  // the authority check fail.
  const std::string scheme_lower = lower_ascii(origin.substr(0, origin.find("://")));
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos || (scheme_lower != "http" && scheme_lower != "https"))
    return false;
  return is_loopback_authority(origin.substr(separator + 3));
}

HttpResponse text_reply(std::string body) {
  return HttpResponse{200, std::string(TEXT_UTF8), std::move(body)};
}

RouteMatch match_route(const HttpRequest& request) {
  // Each header is checked only when it is present, so a request with neither header passes.
  if ((request.host && !is_loopback_host_header(*request.host)) ||
      (request.origin && !is_loopback_origin(trim_ows(*request.origin)))) {
    return HttpResponse{403, std::string(TEXT_UTF8),
                        "Forbidden: the control API serves local clients only"};
  }

  const std::string_view segment = first_segment(request.target);
  std::optional<Refusal> combined;
  for (const RouteEntry& entry : ROUTES) {
    std::optional<Refusal> refused;
    // start_params stays empty unless the Start entry accepts the body.
    MatchedRoute matched{entry.route, {}};
    if (request.method != entry.method) {
      refused = refusal(RefusalKind::MethodNotAllowed, 405, "HTTP method not allowed");
    } else if (segment != entry.segment) {
      refused = refusal(RefusalKind::NotFound, 404, "");
    } else if (entry.route == Route::Start) {
      refused = check_start_request(request, matched.start_params);
    }
    // The first entry that refuses nothing is returned at once, and later entries are not
    // consulted.
    if (!refused) return matched;
    if (!combined || outranks(*refused, *combined)) combined = std::move(refused);
  }
  // combined is always set here: without a match, every one of the five entries produced a
  // refusal, and the first one was taken while combined was still empty.
  return combined->reply;
}

}  // namespace quorvane
