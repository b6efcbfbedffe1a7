/*
 * Checks probe_pipe_path's decimal output up to the largest value of each field. It also runs
 * pipe_path_error over accepted and rejected paths, including the text shown for embedded NULs.
 */
#include "pipe_probe/pipe_path.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(ProbePipePath, NamesTheProcessAndTheSequenceInDecimal) {
  EXPECT_EQ(probe_pipe_path(1234, 0), R"(\\.\pipe\QuorvanePipeProbe_1234_0)");
  EXPECT_EQ(probe_pipe_path(7, 10), R"(\\.\pipe\QuorvanePipeProbe_7_10)");
  EXPECT_EQ(probe_pipe_path(4294967295u, 18446744073709551615u),
            R"(\\.\pipe\QuorvanePipeProbe_4294967295_18446744073709551615)");
}

TEST(PipePathCheck, AcceptsPipePathsOfAnyServer) {
  // Any server name and any case of "pipe" are accepted, and the pipe's own name may be empty or
  // hold further backslashes.
  for (const std::string_view path : {
           R"(\\.\pipe\QuorvanePipeProbe_1234_0)",
           R"(\\.\pipe\)",  // the shortest: nine characters
           R"(\\host\pipe\name)",
           R"(\\.\PIPE\Name)",
           R"(\\.\pipe\with\more\backslashes)",
       }) {
    EXPECT_EQ(pipe_path_error(path), std::nullopt) << path;
  }
}

// The last two paths are built with explicit lengths, 12 and 10, because a plain literal would end
// at its NUL. "\\\pipe\name" fails because the second backslash-free segment, the server name, is
// empty.
TEST(PipePathCheck, RejectsOtherPathsAndNuls) {
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {
      {"", "not a named pipe path"},
      {R"(\\.\pipe)", "not a named pipe path"},
      {R"(\\.\pip\name)", "not a named pipe path"},
      {R"(\\\pipe\name)", "not a named pipe path"},  // no server name
      {R"(\.\pipe\name)", "not a named pipe path"},
      {R"(C:\pipe\name)", "not a named pipe path"},
      {R"(//./pipe/name)", "not a named pipe path"},
      {R"(\\.\pipes\name)", "not a named pipe path"},
      {std::string("\\\\.\\pipe\\a\0b", 12), R"(invalid named pipe path: \\.\pipe\a\0b)"},
      {std::string("\\\\.\\pipe\\\0", 10), R"(invalid named pipe path: \\.\pipe\\0)"},
  };
  for (const auto& c : cases) EXPECT_EQ(pipe_path_error(c.path), c.error) << c.path;
}

}  // namespace
}  // namespace quorvane
