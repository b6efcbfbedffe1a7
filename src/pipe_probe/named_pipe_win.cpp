#include "pipe_probe/named_pipe_win.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <optional>

#include "common/unique_handle_win.h"
#include "common/utf.h"
#include "pipe_probe/pipe_security_win.h"

namespace quorvane {
namespace {

constexpr DWORD PIPE_BUFFER_BYTES = 512;

// What is left until `deadline`, rounded up, as a Windows wait takes it; INFINITE for a
// deadline too far away to count.
DWORD milliseconds_until(Deadline deadline) {
  const Deadline now = Deadline::clock::now();
  if (deadline <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return left >= static_cast<long long>(INFINITE) ? INFINITE : static_cast<DWORD>(left);
}

// Both ends are opened with FILE_FLAG_OVERLAPPED, so every call takes an OVERLAPPED; waiting
// on its event right away makes the call blocking, and a wait with a limit gives it a deadline.
class OverlappedPipe {
 public:
  OverlappedPipe(UniqueHandle pipe, UniqueHandle event)
      : pipe_(std::move(pipe)), event_(std::move(event)) {}

  void set_deadline(Deadline deadline) { deadline_ = deadline; }

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) {
    OVERLAPPED overlapped = fresh_overlapped();
    const BOOL started =
        ReadFile(pipe_.get(), buffer.data(), clamp(buffer.size()), nullptr, &overlapped);
    const Result<DWORD> read = complete(started, overlapped);
    // The other end closing is the end of the stream, not a failure of the read.
    if (!read && read.error().code == ERROR_BROKEN_PIPE) return std::size_t{0};
    if (!read) return read.error();
    return std::size_t{read.value()};
  }

  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) {
    OVERLAPPED overlapped = fresh_overlapped();
    const BOOL started =
        WriteFile(pipe_.get(), bytes.data(), clamp(bytes.size()), nullptr, &overlapped);
    const Result<DWORD> written = complete(started, overlapped);
    if (!written) return written.error();
    return std::size_t{written.value()};
  }

  HANDLE pipe() const { return pipe_.get(); }

  OVERLAPPED fresh_overlapped() const {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event_.get();
    return overlapped;
  }

  // Waits, until the deadline at most, for an operation that `started` (the call's own
  // result) began. One still pending then is cancelled, and the cancellation waited for, so
  // that the OVERLAPPED on the caller's stack is no longer in use when this returns.
  Result<DWORD> complete(BOOL started, OVERLAPPED& overlapped) {
    std::optional<OsError> gave_up;
    if (!started) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return OsError{error};
      switch (WaitForSingleObject(event_.get(), milliseconds_until(deadline_))) {
        case WAIT_OBJECT_0:
          break;
        case WAIT_TIMEOUT:
          gave_up = OsError{ERROR_TIMEOUT};
          break;
        default:
          gave_up = OsError{GetLastError()};
          break;
      }
      if (gave_up) CancelIoEx(pipe_.get(), &overlapped);
    }
    DWORD transferred = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped, &transferred, TRUE)) {
      const DWORD error = GetLastError();
      if (gave_up && error == ERROR_OPERATION_ABORTED) return *gave_up;
      return OsError{error};
    }
    // Done after all, between the end of the wait and the cancellation.
    return transferred;
  }

 private:
  static DWORD clamp(std::size_t size) {
    return static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
  }

  UniqueHandle pipe_;
  UniqueHandle event_;  // manual reset, as GetOverlappedResult expects
  Deadline deadline_ = Deadline::max();
};

class WindowsPipeClient final : public PipeStream {
 public:
  explicit WindowsPipeClient(OverlappedPipe pipe) : pipe_(std::move(pipe)) {}
  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    return pipe_.read_some(buffer);
  }
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    return pipe_.write_some(bytes);
  }

 private:
  OverlappedPipe pipe_;
};

class WindowsPipeServer final : public PipeServer {
 public:
  explicit WindowsPipeServer(OverlappedPipe pipe) : pipe_(std::move(pipe)) {}

  Result<std::size_t> read_some(std::span<std::uint8_t> buffer) override {
    return pipe_.read_some(buffer);
  }
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    return pipe_.write_some(bytes);
  }

  Status set_nonblocking() override { return set_mode(PIPE_READMODE_BYTE | PIPE_NOWAIT); }

  Result<AcceptState> try_accept() override {
    OVERLAPPED overlapped = pipe_.fresh_overlapped();
    if (ConnectNamedPipe(pipe(), &overlapped)) return connected();
    switch (const DWORD error = GetLastError()) {
      case ERROR_PIPE_CONNECTED:
        return connected();
      case ERROR_PIPE_LISTENING:
        return AcceptState::listening;
      case ERROR_NO_DATA:
        return AcceptState::client_gone;
      case ERROR_IO_PENDING:
        return abandon_pending_accept(overlapped);
      default:
        return OsError{error};
    }
  }

  Status disconnect() override {
    if (DisconnectNamedPipe(pipe()) || GetLastError() == ERROR_PIPE_NOT_CONNECTED) {
      return success();
    }
    return OsError{GetLastError()};
  }

  void set_stream_deadline(Deadline deadline) override { pipe_.set_deadline(deadline); }

 private:
  HANDLE pipe() const { return pipe_.pipe(); }

  Status set_mode(DWORD mode) {
    if (!SetNamedPipeHandleState(pipe(), &mode, nullptr, nullptr)) return OsError{GetLastError()};
    return success();
  }

  // Only the accept polls; the accepted connection is read and written blocking.
  Result<AcceptState> connected() {
    if (const Status blocking = set_mode(PIPE_READMODE_BYTE | PIPE_WAIT); !blocking) {
      return blocking.error();
    }
    return AcceptState::connected;
  }

  // A non-blocking instance answers at once; should an accept wait all the same, it is
  // cancelled so that the OVERLAPPED on this stack frame is no longer in use.
  Result<AcceptState> abandon_pending_accept(OVERLAPPED& overlapped) {
    CancelIoEx(pipe(), &overlapped);
    DWORD ignored = 0;
    if (GetOverlappedResult(pipe(), &overlapped, &ignored, TRUE)) return connected();
    const DWORD error = GetLastError();
    if (error == ERROR_OPERATION_ABORTED) return AcceptState::listening;
    return OsError{error};
  }

  OverlappedPipe pipe_;
};

Result<UniqueHandle> create_event() {
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!event) return OsError{GetLastError()};
  return event;
}

Result<UniqueHandle> open_client_handle(const std::wstring& name, Deadline deadline) {
  for (;;) {
    UniqueHandle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr));
    if (pipe) return pipe;
    const DWORD error = GetLastError();
    if (error != ERROR_PIPE_BUSY) return OsError{error};
    // A wait of 0 would mean the pipe's default time-out, so an expired deadline ends here with
    // the error an expired wait gives.
    const DWORD wait_ms = milliseconds_until(deadline);
    if (wait_ms == 0) return OsError{ERROR_SEM_TIMEOUT};
    if (!WaitNamedPipeW(name.c_str(), wait_ms)) return OsError{GetLastError()};
  }
}

}  // namespace

Result<std::unique_ptr<PipeServer>> create_pipe_server(const std::string& path) {
  const Result<OwnUserOnlySecurity> security = OwnUserOnlySecurity::create();
  if (!security) return security.error();
  SECURITY_ATTRIBUTES attributes = security->attributes();
  UniqueHandle pipe(CreateNamedPipeW(
      to_wide(path).c_str(),
      PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER_BYTES, PIPE_BUFFER_BYTES, 0, &attributes));
  if (!pipe) return OsError{GetLastError()};
  Result<UniqueHandle> event = create_event();
  if (!event) return event.error();
  return std::unique_ptr<PipeServer>(std::make_unique<WindowsPipeServer>(
      OverlappedPipe(std::move(pipe), std::move(event).value())));
}

Result<std::unique_ptr<PipeStream>> open_pipe_client(const std::string& path, Deadline deadline) {
  Result<UniqueHandle> pipe = open_client_handle(to_wide(path), deadline);
  if (!pipe) return pipe.error();
  Result<UniqueHandle> event = create_event();
  if (!event) return event.error();
  OverlappedPipe client(std::move(pipe).value(), std::move(event).value());
  client.set_deadline(deadline);
  return std::unique_ptr<PipeStream>(std::make_unique<WindowsPipeClient>(std::move(client)));
}

}  // namespace quorvane
