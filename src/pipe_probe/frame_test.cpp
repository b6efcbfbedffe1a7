/*
 * Tests the framing against ScriptedStream fakes. It checks the length bytes in both directions
 * and whole frames carried when the stream moves only a few bytes per call. It also checks empty
 * frames and the error text read_frame and write_frame give when input runs out, writes take
 * nothing or the stream reports an OS error.
 */
#include "pipe_probe/frame.h"

#include <gtest/gtest.h>

#include "pipe_probe/probe_fakes_test.h"

namespace quorvane {
namespace {

using testing::Bytes;
using testing::ScriptedStream;
using testing::StreamScript;

// For 0x01020304 the header is 04 03 02 01, lowest byte first; 0xFFFFFFFF shows that no bit of the
// largest length is lost.
TEST(FrameLength, IsFourBytesLittleEndian) {
  struct Case {
    std::uint32_t length;
    FrameHeader header;
  } cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}},
      {21, {0x15, 0x00, 0x00, 0x00}},
      {0x01020304, {0x04, 0x03, 0x02, 0x01}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_frame_length(c.length), c.header) << c.length;
    EXPECT_EQ(decode_frame_length(c.header), c.length) << c.length;
  }
}

TEST(Frame, ReadsAndWritesWholeFramesAcrossShortTransfers) {
  // Chunks of 1 and 3 bytes split both header and body over many calls, while 512 is larger than
  // the whole 25-byte frame.
  for (const std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{512}}) {
    auto script = std::make_shared<StreamScript>();
    script->incoming = testing::framed(testing::bytes_of("KORVEST-PIPE-PROBE-v1"));
    script->incoming.push_back(0xAA);  // the start of whatever follows stays unread
    script->read_chunk = chunk;
    ScriptedStream stream(script);

    Bytes message;
    EXPECT_EQ(read_frame(stream, message), std::nullopt);
    EXPECT_EQ(message, testing::bytes_of("KORVEST-PIPE-PROBE-v1")) << chunk;
    // 25 is the 4 header bytes plus the 21 message bytes, so the trailing 0xAA is never touched
    // and read_frame reads no further than its frame.
    EXPECT_EQ(script->read_position, 25u);

    EXPECT_EQ(write_frame(stream, message), std::nullopt);
    EXPECT_EQ(script->written, testing::framed(message));
  }
}

TEST(Frame, AnEmptyFrameIsJustItsHeader) {
  auto script = std::make_shared<StreamScript>();
  script->incoming = {0, 0, 0, 0};
  ScriptedStream stream(script);
  // `message` starts non-empty to show that read_frame replaces its contents rather than appending
  // to them.
  Bytes message{1, 2, 3};
  EXPECT_EQ(read_frame(stream, message), std::nullopt);
  EXPECT_TRUE(message.empty());
  EXPECT_EQ(write_frame(stream, message), std::nullopt);
  EXPECT_EQ(script->written, (Bytes{0, 0, 0, 0}));
}

// Whether input ends before the header is complete or short of the announced body, read_frame
// gives the same text; an OS error from the read comes back as describe gives it.
TEST(Frame, FailuresAreDescribedAsTheProbeReportsThem) {
  struct Case {
    const char* name;
    Bytes incoming;
    std::optional<OsError> read_error;
    std::string expected;
  } reads[] = {
      {"nothing at all", {}, std::nullopt, "failed to fill whole buffer"},
      {"half a header", {21, 0}, std::nullopt, "failed to fill whole buffer"},
      {"short message", testing::framed(21, {'K', 'O'}), std::nullopt,
       "failed to fill whole buffer"},
      {"read error", {21}, OsError{109}, describe(OsError{109})},
  };
  for (const auto& c : reads) {
    auto script = std::make_shared<StreamScript>();
    script->incoming = c.incoming;
    script->read_error = c.read_error;
    ScriptedStream stream(script);
    Bytes message;
    const IoStatus status = read_frame(stream, message);
    ASSERT_TRUE(status.has_value()) << c.name;
    EXPECT_EQ(status->message, c.expected) << c.name;
  }

  auto refusing = std::make_shared<StreamScript>();
  // A stream whose writes accept no bytes ends write_frame with the short-write text rather than
  // retrying forever.
  refusing->writes_take_nothing = true;
  ScriptedStream refusing_stream(refusing);
  const IoStatus refused = write_frame(refusing_stream, Bytes{1});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->message, "failed to write whole buffer");

  auto broken = std::make_shared<StreamScript>();
  // An OS error from the write reaches the caller as describe renders that error.
  broken->write_error = OsError{232};
  ScriptedStream broken_stream(broken);
  const IoStatus failed = write_frame(broken_stream, Bytes{1});
  ASSERT_TRUE(failed.has_value());
  EXPECT_EQ(failed->message, describe(OsError{232}));
}

}  // namespace
}  // namespace quorvane
