// hub_bench_server PORT [THREADS]: the control API's server with its real routes on 127.0.0.1:PORT,
// the log ring full (100 entries), a backend that launches nothing. Runs until killed.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <cstdio>
#include <string>

#include "service/hub/hub_server.h"
#include "service/hub/hub_test_support.h"
#include "service/hub/log_ring.h"
#include "service/runtime/runtime.h"

int main(int argc, char** argv) {
  using namespace quorvane;
  namespace asio = boost::asio;
  // One or two arguments, the port and optionally the thread count; anything else prints the usage
  // line and exits with 2.
  if (argc != 2 && argc != 3) {
    std::fputs("usage: hub_bench_server PORT [THREADS]\n", stderr);
    return 2;
  }
  // The log is filled before the server is spawned, so the first request already finds it at its
  // full size.
  for (int i = 0; i < 100; ++i)
    log_line("core line " + std::to_string(i) + ": a typical proxy engine log line of some length");

  // Without THREADS, 0 is passed to Runtime::create; std::stoi throws on an argument that is not a
  // number, which ends the program.
  auto runtime = Runtime::create(argc == 3 ? static_cast<unsigned>(std::stoi(argv[2])) : 0);
  FakeBackend backend;
  HubContext context{backend, runtime->blocking_pool()};
  HubOptions options;
  options.endpoint = {asio::ip::address_v4::loopback(),
                      static_cast<unsigned short>(std::stoi(argv[1]))};
  auto signal = ShutdownSignal::create();
  auto io = runtime->io().get_executor();
  auto served =
      asio::co_spawn(asio::make_strand(io),
                     serve_hub(io, std::move(signal.receiver), context, options), asio::use_future);
  // get() blocks until serve_hub completes; since the server runs until killed, returning at all
  // is a failure, so the exit code is 1 whether or not an error was printed.
  if (auto error = served.get()) std::fprintf(stderr, "%s\n", error->message.c_str());
  return 1;
}
