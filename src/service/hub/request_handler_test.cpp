/*
 * Drives serve_request end to end with a fresh io_context for each request. A FakeBackend records
 * starts and stops, and a four-thread BlockingPool runs the probe. The tests check status, content
 * type and body for routing, method and content-type refusals, body errors, the local-client check
 * on Host and Origin, and the probe's result or failure record.
 */
#include "service/hub/request_handler.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "service/hub/core_digest.h"
#include "service/hub/hub_test_support.h"
#include "service/hub/log_ring.h"

namespace quorvane {
namespace {

constexpr const char* TEXT = "text/plain; charset=utf-8";
const std::string METHOD_NOT_ALLOWED = "HTTP method not allowed";

class Routes : public ::testing::Test {
 protected:
  // co_spawn with use_future, followed by io.run(), runs the request to the end on this thread;
  // reply.get() rethrows anything the coroutine threw.
  HttpResponse serve(HttpRequest request) {
    boost::asio::io_context io;
    auto reply = boost::asio::co_spawn(io, serve_request(std::move(request), context),
                                       boost::asio::use_future);
    io.run();
    return reply.get();
  }
  static HttpRequest request(std::string method, std::string target, std::string body = {},
                             std::optional<std::string> content_type = std::nullopt) {
    HttpRequest r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
  }

  FakeBackend backend;
  BlockingPool pool{4};
  HubContext context{backend, pool};
};

// Any method mismatch outranks not found, so an unknown path gets 405 rather than 404. Paths match
// case-sensitively and without percent-decoding, so neither "/Ping" nor "/p%69ng" reaches ping.
// "/" has an empty first segment, which matches no route.
TEST_F(Routes, EveryRequestGetsItsReply) {
  backend.start_reply = "";
  const std::string digest(ALLOWED_CORE_DIGEST);
  const std::string json = "application/json";
  struct Case {
    HttpRequest request;
    HttpResponse expected;
  } cases[] = {
      {request("GET", "/ping"), {200, TEXT, digest}},
      {request("GET", "/ping/more?x=1"), {200, TEXT, digest}},
      {request("POST", "/stop/"), {200, TEXT, ""}},
      {request("POST", "/ping"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("GET", "/start"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("HEAD", "/ping"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("PUT", "/logs"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("GET", "/"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("GET", "/Ping"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("GET", "/p%69ng"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("POST", "/nothing", "{}"), {405, TEXT, METHOD_NOT_ALLOWED}},
      {request("POST", "/start", R"({"path":"C:\\core.exe","arg":"a b"})"), {200, TEXT, ""}},
      {request("POST", "/start", R"(["C:\\core.exe","x"])", "Application/JSON; charset=utf-8"),
       {200, TEXT, ""}},
      {request("POST", "/start", R"({"path":"p","arg":"a","extra":[1,{"k":null}]})", json),
       {200, TEXT, ""}},
      {request("POST", "/start", "{}", "text/plain"),
       {415, TEXT, "The request's content-type is not supported"}},
      {request("POST", "/start", "{}", "*/*"),
       {415, TEXT, "The request's content-type is not supported"}},
      {request("POST", "/start", "{}", "application/json\x01"),
       {415, TEXT, "The request's content-type is not supported"}},
      {request("POST", "/start", ""),
       {400, TEXT, "Request body deserialize error: EOF while parsing a value at line 1 column 0"}},
      {request("POST", "/start", R"({"path":"p"})"),
       {400, TEXT, "Request body deserialize error: missing field `arg` at line 1 column 12"}},
      {request("POST", "/start", "{}"),
       {400, TEXT, "Request body deserialize error: missing field `path` at line 1 column 2"}},
  };
  for (auto& c : cases) {
    const std::string label = c.request.method + " " + c.request.target + " " + c.request.body;
    EXPECT_EQ(serve(c.request), c.expected) << label;
  }
  // Only the accepted starts reached the launcher, whole.
  ASSERT_EQ(backend.started.size(), 3u);
  // Quotes and spaces in the JSON must reach the launcher already unescaped, and the array form
  // must give the same fields as the object form.
  EXPECT_EQ(backend.started[0], (StartParams{"C:\\core.exe", "a b"}));
  EXPECT_EQ(backend.started[1], (StartParams{"C:\\core.exe", "x"}));
  // Only the one accepted stop reached the backend; "/stop/" counts as stop because only the first
  // segment is matched.
  EXPECT_EQ(backend.stops.load(), 1);
}

// The launcher's text, even a refusal, comes back with status 200. A body read error is reported
// before any parsing.
TEST_F(Routes, StartRepliesWithTheLaunchersTextAndReportsAnUnreadableBody) {
  backend.start_reply = "The SHA256 hash of the program requesting execution is: .";
  EXPECT_EQ(serve(request("POST", "/start", R"({"path":"p","arg":""})")),
            (HttpResponse{200, TEXT, backend.start_reply}));
  HttpRequest too_large = request("POST", "/start", "");
  too_large.body_error = "body exceeds the limit";
  EXPECT_EQ(serve(too_large),
            (HttpResponse{400, TEXT, "Request body read error: body exceeds the limit"}));
  too_large.target = "/stop";
  // Stop does not look at the body, so its read error does not matter, and the error start never
  // reached the backend.
  EXPECT_EQ(serve(too_large).status, 200u) << "only start reads the body";
  EXPECT_EQ(backend.started.size(), 1u);
}

// Host and Origin are each optional. When present, they must name localhost, a 127.x.x.x address
// or [::1], with an optional port, and Origin must also use http or https.
// "127.0.0.1.evil.example" fails because its fifth dot-separated part is not a number, and "null"
// has no scheme.
TEST_F(Routes, LocalClientsOnly) {
  struct Case {
    std::optional<std::string> host, origin;
    unsigned status;
  } cases[] = {
      {std::nullopt, std::nullopt, 200},
      {"127.0.0.1:47992", std::nullopt, 200},
      {"localhost", std::nullopt, 200},
      {"LOCALHOST:47992", "http://localhost:3000", 200},
      {"[::1]:47992", "https://127.0.0.1", 200},
      {"127.1.2.3", "http://[::1]:8080", 200},
      {"evil.example:47992", std::nullopt, 403},
      {"127.0.0.1.evil.example", std::nullopt, 403},
      {"127.0.0.1:47992", "https://evil.example", 403},
      {"127.0.0.1:47992", "null", 403},
      {"127.0.0.1:47992", "http://127.0.0.1.evil.example", 403},
      {"192.168.1.2:47992", std::nullopt, 403},
  };
  for (const auto& c : cases) {
    HttpRequest r = request("GET", "/ping");
    r.host = c.host;
    r.origin = c.origin;
    const HttpResponse reply = serve(r);
    EXPECT_EQ(reply.status, c.status) << c.host.value_or("-") << " " << c.origin.value_or("-");
    // A 403 is plain text like the other refusals.
    if (c.status == 403) EXPECT_EQ(reply.content_type, TEXT);
  }
}

// The first call checks that the probe result comes back as JSON. A probe that throws still gives
// status 200, with the join failure record as the body.
TEST_F(Routes, PipeProbeRunsOnThePoolAndAFailedRunIsTheJoinRecord) {
  backend.probe_result.pipe_name = "\\\\.\\pipe\\x";
  backend.probe_result.ok = true;
  HttpResponse reply = serve(request("GET", "/pipe-probe"));
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(reply.body, to_json(backend.probe_result));

  backend.probe_throws = true;
  reply = serve(request("GET", "/pipe-probe"));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, to_json(join_failure_result()));
}

}  // namespace
}  // namespace quorvane
