#include "pipe_probe/named_pipe_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "pipe_probe/frame.h"
#include "pipe_probe/pipe_path.h"
#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;

bool running_under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// A name no other test of this process uses.
std::string unique_pipe_path() {
  static std::atomic<int> counter{0};
  return "\\\\.\\pipe\\QuorvaneNamedPipeTest_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(counter++);
}

std::unique_ptr<PipeServer> listening_server(const std::string& path) {
  Result<std::unique_ptr<PipeServer>> server = create_pipe_server(path);
  EXPECT_TRUE(server.ok()) << describe(server.error());
  if (!server) return nullptr;
  EXPECT_TRUE(server.value()->set_nonblocking().ok());
  return std::move(server).value();
}

AcceptState accept_state(PipeServer& server) {
  Result<AcceptState> state = server.try_accept();
  EXPECT_TRUE(state.ok()) << describe(state.error());
  return state ? state.value() : AcceptState::listening;
}

TEST(NamedPipe, AcceptsByPollingAndCarriesFramesBothWays) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(accept_state(*server), AcceptState::listening);

  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  EXPECT_EQ(accept_state(*server), AcceptState::connected);

  // More than the 512-byte pipe buffer, so blocking writes have to wait for the reader.
  Bytes large(2000);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i);
  Bytes received;
  std::thread writer([&] { EXPECT_EQ(write_frame(*client.value(), large), std::nullopt); });
  EXPECT_EQ(read_frame(*server, received), std::nullopt);
  writer.join();
  EXPECT_EQ(received, large);

  EXPECT_EQ(write_frame(*server, testing::bytes_of("back")), std::nullopt);
  EXPECT_EQ(read_frame(*client.value(), received), std::nullopt);
  EXPECT_EQ(received, testing::bytes_of("back"));
}

TEST(NamedPipe, AClosedOtherEndIsTheEndOfTheStream) {
  const std::string path = unique_pipe_path();
  auto server = listening_server(path);
  ASSERT_NE(server, nullptr);
  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  ASSERT_EQ(accept_state(*server), AcceptState::connected);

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
  ASSERT_TRUE(open_pipe_client(path).ok());  // opened and closed at once

  EXPECT_EQ(accept_state(*server), AcceptState::client_gone);
  EXPECT_TRUE(server->disconnect().ok());
  EXPECT_EQ(accept_state(*server), AcceptState::listening);

  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(path);
  ASSERT_TRUE(client.ok()) << describe(client.error());
  EXPECT_EQ(accept_state(*server), AcceptState::connected);
}

TEST(NamedPipe, OpeningAMissingPipeFailsWithItsOsError) {
  Result<std::unique_ptr<PipeStream>> client = open_pipe_client(unique_pipe_path());
  ASSERT_FALSE(client.ok());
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
  EXPECT_EQ(second.error(), OsError{ERROR_ACCESS_DENIED});
}

}  // namespace
}  // namespace quorvane
