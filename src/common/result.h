#pragma once
// Errors are values: an operation returns either its value or the Windows error code that
// stopped it. Nothing throws across a module boundary.

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace quorvane {

// A Windows error code (GetLastError, WSAGetLastError, an LSTATUS, ...).
struct OsError {
  std::uint32_t code = 0;
  friend bool operator==(OsError, OsError) = default;
};

// The system's message for the code, trailing white space removed (FormatMessageW on Windows).
std::string system_message(std::uint32_t code);

// "<system message> (os error N)", the form every failure text that embeds an OS error uses.
std::string describe(OsError error);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(OsError error) : state_(error) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  OsError error() const { return std::get<1>(state_); }

 private:
  std::variant<T, OsError> state_;
};

// Success carries nothing.
struct Ok {};
using Status = Result<Ok>;
inline Status success() { return Ok{}; }

}  // namespace quorvane
