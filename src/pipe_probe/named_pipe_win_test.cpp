/*
 * Exercises the Windows named pipe for real inside one process, each test on a fresh path. Every
 * test starts a server in non-blocking mode that is polled with try_accept, then opens clients
 * against it. The tests check frames in both directions and end of stream after the client closes.
 * They also check a server listening again after an early leaver and the OS errors for missing or
 * taken names. The rest cover the pipe's DACL and deadlines on stalled reads, writes and busy-pipe
 * waits.
 */
#include "pipe_probe/named_pipe_win.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include "common/unique_handle_win.h"
#include "common/utf.h"
#include "pipe_probe/frame.h"
#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;

// milliseconds_until turns anything this far off into INFINITE, so waits given this deadline never
// time out.
constexpr Deadline NO_DEADLINE = Deadline::max();

// Deadline is a steady_clock time point; a negative count gives a deadline already past.
Deadline in_ms(int milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Wine exports wine_get_version from its ntdll, so finding it tells Wine apart from Windows at run
// time.
bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A name no other test of this process uses.
std::string unique_pipe_path() {
  // The counter is atomic so concurrent calls get distinct numbers, and the process id keeps
  // parallel test processes apart.
  static std::atomic<int> counter{0};
  return "\\\\.\\pipe\\QuorvaneNamedPipeTest_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(counter++);
}

// On failure this records the error and returns nullptr, which callers stop on with ASSERT_NE.
// Non-blocking mode makes try_accept answer at once instead of waiting for a client.
std::unique_ptr<PipeServer> listening_server(const std::string& path) {
  Result<std::unique_ptr<PipeServer>> server = create_pipe_server(path);
  EXPECT_TRUE(server.ok()) << describe(server.error());
  if (!server) return nullptr;
  EXPECT_TRUE(server.value()->set_nonblocking().ok());
  return std::move(server).value();
}

// A failed poll is recorded as a test failure and treated as listening, so the caller's comparison
// still runs.
AcceptState accept_state(PipeServer& server) {
  Result<AcceptState> state = server.try_accept();
  EXPECT_TRUE(state.ok()) << describe(state.error());
  return state ? state.value() : AcceptState::listening;
}

TEST(NamedPipe, AcceptsByPollingAndCarriesFramesBothWays) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  // With no client yet, the non-blocking accept reports listening.
  EXPECT_EQ(accept_state(*server), AcceptState::listening);

  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path, NO_DEADLINE);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  // The open client turns the next poll into connected, and connected() puts the instance back
  // into blocking mode for the stream.
  EXPECT_EQ(accept_state(*server), AcceptState::connected);

  // More than the 512-byte pipe buffer, so blocking writes have to wait for the reader.
  Bytes large(2000);
  // Byte i holds i mod 256, so a lost, repeated or reordered chunk changes the comparison.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i);
  Bytes received;
  // 2000 bytes exceed the 512-byte buffer, so the client's write blocks until the server reads;
  // both on one thread would deadlock.
  std::thread writer([&] { EXPECT_EQ(write_frame(*client.value(), large), std::nullopt); });
  EXPECT_EQ(read_frame(*server, received), std::nullopt);
  writer.join();
  EXPECT_EQ(received, large);

  // The reply checks the server-to-client direction; `received` is reused and read_frame replaces
  // its old contents.
  EXPECT_EQ(write_frame(*server, testing::bytes_of("back")), std::nullopt);
  EXPECT_EQ(read_frame(*client.value(), received), std::nullopt);
  EXPECT_EQ(received, testing::bytes_of("back"));
}

TEST(NamedPipe, AClosedOtherEndIsTheEndOfTheStream) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path, NO_DEADLINE);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  ASSERT_EQ(accept_state(*server), AcceptState::connected);

  // Two bytes are sent and the client closed, so the server gets those two bytes and then
  // ERROR_BROKEN_PIPE. read_some turns that into a 0-byte read, and read_exact reports a short
  // fill rather than an OS error.
  ASSERT_EQ(write_all(*client.value(), Bytes{1, 2}), std::nullopt);
  client.value().reset();
  Bytes buffer(4);
  const IoStatus status = read_exact(*server, buffer);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->message, "failed to fill whole buffer");
}

TEST(NamedPipe, AClientThatLeftBeforeTheAcceptIsDroppedAndTheServerListensAgain) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  // The returned client is destroyed at the end of this statement, so the server meets one that
  // connected and already left; try_accept maps ERROR_NO_DATA to client_gone.
  ASSERT_TRUE(open_pipe_client(path, NO_DEADLINE).ok());  // opened and closed at once

  EXPECT_EQ(accept_state(*server), AcceptState::client_gone);
  // The instance must be disconnected before it can listen for the next client.
  EXPECT_TRUE(server->disconnect().ok());
  EXPECT_EQ(accept_state(*server), AcceptState::listening);

  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path, NO_DEADLINE);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  EXPECT_EQ(accept_state(*server), AcceptState::connected);
}

TEST(NamedPipe, OpeningAMissingPipeFailsWithItsOsError) {
  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(unique_pipe_path(), NO_DEADLINE);
  ASSERT_FALSE(client.ok());
  // No server exists at a fresh path, so CreateFileW fails before any wait for the pipe.
  EXPECT_EQ(client.error(), OsError{ERROR_FILE_NOT_FOUND});
}

TEST(NamedPipe, ANameThatIsAlreadyTakenCannotBeCreated) {
  if (running_under_wine()) {
    GTEST_SKIP() << "Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE and creates a second instance";
  }
  const std::string path = unique_pipe_path();
  auto first = listening_server(path);
  ASSERT_NE(first, nullptr);
  Result<std::unique_ptr<PipeServer>> second = create_pipe_server(path);
  ASSERT_FALSE(second.ok());
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes a second create on a taken name fail with
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(second.error(), OsError{ERROR_ACCESS_DENIED});
}

// Frees the security descriptor that GetSecurityInfo allocates with LocalAlloc.
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

// TOKEN_USER of this process, in a buffer aligned for it; the SID lies inside the buffer.
std::vector<std::uint64_t> process_token_user() {
  HANDLE raw = nullptr;
  EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
  const UniqueHandle token(raw);
  // 128 elements of 8 bytes give a 1024-byte buffer, aligned for the pointer inside TOKEN_USER
  // that refers into the buffer itself.
  std::vector<std::uint64_t> buffer(128);
  DWORD size = 0;
  EXPECT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer.data(),
                                  static_cast<DWORD>(buffer.size() * sizeof buffer[0]), &size));
  return buffer;
}

TEST(NamedPipe, OnlyTheProcessUserIsAllowedIn) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  // The pipe's security as any opener meets it: read through a client handle.
  const UniqueHandle client(CreateFileW(to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(client) << describe(OsError{GetLastError()});

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  const DWORD error = GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &dacl, nullptr, &raw_descriptor);
  ASSERT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS)) << describe(OsError{error});
  const std::unique_ptr<void, LocalFreer> descriptor(raw_descriptor);
  ASSERT_NE(dacl, nullptr) << "no DACL at all lets everyone in";

  ACL_SIZE_INFORMATION sizes{};
  ASSERT_TRUE(GetAclInformation(dacl, &sizes, sizeof sizes, AclSizeInformation));
  // Exactly one entry means no principal other than the one checked below is granted anything.
  ASSERT_EQ(sizes.AceCount, 1u);
  void* entry = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &entry));
  auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  const std::vector<std::uint64_t> user = process_token_user();
  EXPECT_TRUE(
      EqualSid(&allowed->SidStart, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid))
      << "the one entry is for someone else";
  constexpr ACCESS_MASK READ_WRITE = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
  // The mask must include both read and write rights; further bits do not fail the check.
  EXPECT_EQ(allowed->Mask & READ_WRITE, READ_WRITE);
}

// A connected pair: the server accepted the client.
struct Connection {
  // Shared ownership lets the stalled operation's thread copy the pair and keep both ends open
  // while it runs.
  std::shared_ptr<PipeServer> server;
  std::shared_ptr<PipeStream> client;
};

Connection connect_pair(Deadline client_deadline) {
  const std::string path = unique_pipe_path();
  Connection pair;
  pair.server = listening_server(path);
  // An empty Connection tells the caller that setup already failed.
  if (!pair.server) return {};
  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path, client_deadline);
  EXPECT_TRUE(client.ok()) << describe(client.error());
  if (!client) return {};
  pair.client = std::move(client).value();
  EXPECT_EQ(accept_state(*pair.server), AcceptState::connected);
  return pair;
}

// Each case stalls one side while the other side neither reads nor writes. Writes of 4096 bytes
// exceed the 512-byte buffer, so they stay pending just as the reads do.
TEST(NamedPipe, ReadsAndWritesThatNobodyAnswersEndAtTheDeadline) {
  struct Case {
    const char* name;
    bool server_has_deadline;  // else the client has it
    std::function<IoStatus(Connection)> stalled;
  } cases[] = {
      {"server reads, client sends nothing", true,
       [](Connection pair) {
         Bytes buffer(4);
         return read_exact(*pair.server, buffer);
       }},
      {"server writes more than the pipe holds, client reads nothing", true,
       [](Connection pair) { return write_all(*pair.server, Bytes(4096, 0x5a)); }},
      {"client reads, server sends nothing", false,
       [](Connection pair) {
         Bytes buffer(4);
         return read_exact(*pair.client, buffer);
       }},
      {"client writes more than the pipe holds, server reads nothing", false,
       [](Connection pair) { return write_all(*pair.client, Bytes(4096, 0x5a)); }},
  };
  for (const auto& c : cases) {
    const Deadline deadline = in_ms(200);
    // The client's deadline comes through open_pipe_client and also bounds its reads and writes; a
    // side without the deadline gets NO_DEADLINE.
    Connection pair = connect_pair(c.server_has_deadline ? NO_DEADLINE : deadline);
    ASSERT_TRUE(pair.server && pair.client) << c.name;
    // The server has no deadline until it is set after the accept, through set_stream_deadline.
    if (c.server_has_deadline) pair.server->set_stream_deadline(deadline);

    // Running the operation on its own thread lets a missing timeout show up as not ready within
    // LIVENESS_LIMIT.
    auto done = testing::on_own_thread([pair, stalled = c.stalled] { return stalled(pair); });
    ASSERT_EQ(done.wait_for(testing::LIVENESS_LIMIT), std::future_status::ready) << c.name;
    const IoStatus outcome = done.get();
    ASSERT_TRUE(outcome.has_value()) << c.name;
    // complete() cancels the timed-out operation and returns ERROR_TIMEOUT once the cancellation
    // reports ERROR_OPERATION_ABORTED.
    EXPECT_EQ(outcome->message, describe(OsError{ERROR_TIMEOUT})) << c.name;
  }
}

TEST(NamedPipe, WaitingForABusyPipeEndsAtTheDeadline) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  // The one server instance is taken by this client, so every further open meets ERROR_PIPE_BUSY.
  Result<std::unique_ptr<PipeStream>> first = open_pipe_client(path, NO_DEADLINE);
  ASSERT_TRUE(first.ok()) << describe(first.error());

  // A deadline already past makes milliseconds_until 0, so open_client_handle returns
  // ERROR_SEM_TIMEOUT without waiting. At 200 ms, WaitNamedPipeW itself expires, and the test
  // expects the same error.
  for (const int from_now_ms : {-1, 200}) {
    const Deadline deadline = in_ms(from_now_ms);
    auto done = testing::on_own_thread([path, deadline]() -> std::optional<OsError> {
      Result<std::unique_ptr<PipeStream>> second = open_pipe_client(path, deadline);
      if (second) return std::nullopt;
      return second.error();
    });
    ASSERT_EQ(done.wait_for(testing::LIVENESS_LIMIT), std::future_status::ready) << from_now_ms;
    EXPECT_EQ(done.get(), std::optional(OsError{ERROR_SEM_TIMEOUT})) << from_now_ms;
  }
}

}  // namespace
}  // namespace quorvane
