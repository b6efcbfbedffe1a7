#pragma once
// The probe's framing, the same in both directions: a 4-byte little-endian length, then that
// many bytes of message.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "pipe_probe/pipe_stream.h"

namespace quorvane {

using FrameHeader = std::array<std::uint8_t, 4>;

FrameHeader encode_frame_length(std::uint32_t length);
std::uint32_t decode_frame_length(const FrameHeader& header);

// Writes the header and then the message, each in full.
IoStatus write_frame(PipeStream& stream, std::span<const std::uint8_t> message);
// Reads a header and exactly the message it announces into `message`.
IoStatus read_frame(PipeStream& stream, std::vector<std::uint8_t>& message);

}  // namespace quorvane
