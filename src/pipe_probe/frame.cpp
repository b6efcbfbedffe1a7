/*
 * Writes a message's length as four bytes, least significant first, and moves whole frames over a
 * PipeStream. write_frame sends the header and then the body through write_all. read_frame fills
 * the header through read_exact, sizes `message` to the decoded length and then fills that.
 */
#include "pipe_probe/frame.h"

namespace quorvane {

FrameHeader encode_frame_length(std::uint32_t length) {
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
}

std::uint32_t decode_frame_length(const FrameHeader& header) {
  return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
         static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

IoStatus write_frame(PipeStream& stream, std::span<const std::uint8_t> message) {
  const FrameHeader header = encode_frame_length(static_cast<std::uint32_t>(message.size()));
  if (auto failure = write_all(stream, header)) return failure;
  return write_all(stream, message);
}

IoStatus read_frame(PipeStream& stream, std::vector<std::uint8_t>& message) {
  FrameHeader header{};
  if (auto failure = read_exact(stream, header)) return failure;
  // Any earlier contents are dropped, and a header announcing 0 leaves `message` empty.
  message.assign(decode_frame_length(header), 0);
  return read_exact(stream, message);
}

}  // namespace quorvane
