#pragma once
// One end of a connected pipe as a blocking byte stream, and the exact-length reads and
// complete writes the probe's framing is built on.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace quorvane {

class PipeStream {
 public:
  virtual ~PipeStream() = default;
  // Blocks until some bytes arrived; 0 means the other end has closed.
  virtual Result<std::size_t> read_some(std::span<std::uint8_t> buffer) = 0;
  // Blocks until the pipe took some bytes and returns how many.
  virtual Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) = 0;
};

// Why a stream operation failed, as the probe reports it: an OS error rendered by describe(),
// or a stream that ended or stopped taking bytes early.
struct IoFailure {
  std::string message;
};
// Empty on success.
using IoStatus = std::optional<IoFailure>;

inline constexpr std::string_view SHORT_READ_TEXT = "failed to fill whole buffer";
inline constexpr std::string_view SHORT_WRITE_TEXT = "failed to write whole buffer";

IoStatus read_exact(PipeStream& stream, std::span<std::uint8_t> buffer);
IoStatus write_all(PipeStream& stream, std::span<const std::uint8_t> bytes);

}  // namespace quorvane
