/*
 * Repeats a PipeStream's partial reads or writes until the whole span is done. An OS error, or a
 * call that moves zero bytes, becomes an IoFailure. For example, a 25-byte read that gets 4 bytes
 * and then 0 fails with SHORT_READ_TEXT.
 */
#include "pipe_probe/pipe_stream.h"

namespace quorvane {

IoStatus read_exact(PipeStream& stream, std::span<std::uint8_t> buffer) {
  while (!buffer.empty()) {
    const Result<std::size_t> read = stream.read_some(buffer);
    if (!read) return IoFailure{describe(read.error())};
    if (read.value() == 0) return IoFailure{std::string(SHORT_READ_TEXT)};
    buffer = buffer.subspan(read.value());
  }
  return std::nullopt;
}

IoStatus write_all(PipeStream& stream, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const Result<std::size_t> written = stream.write_some(bytes);
    if (!written) return IoFailure{describe(written.error())};
    if (written.value() == 0) return IoFailure{std::string(SHORT_WRITE_TEXT)};
    bytes = bytes.subspan(written.value());
  }
  return std::nullopt;
}

}  // namespace quorvane
