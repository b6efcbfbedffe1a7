#pragma once
// The request and reply as the routes see them, the same for HTTP/1.x and HTTP/2.

#include <optional>
#include <string>

namespace quorvane {

struct HttpRequest {
  std::string method;                       // exactly as received, e.g. "GET"
  std::string target;                       // path and query, e.g. "/ping?x=1"
  std::optional<std::string> content_type;  // absent when the request carries none
  std::optional<std::string> host;          // Host, or :authority for HTTP/2
  std::optional<std::string> origin;
  std::string body;
  // Set when the body could not be received whole (too large, connection broken);
  // only the route that reads the body reports it.
  std::optional<std::string> body_error;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

// Largest request body the server collects. A StartParams body is far smaller.
inline constexpr std::size_t MAX_REQUEST_BODY_BYTES = 1024 * 1024;

}  // namespace quorvane
