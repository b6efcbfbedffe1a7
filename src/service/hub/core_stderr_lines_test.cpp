/*
 * Tests CoreStderrLines through split(), which feeds each read in turn, calls finish, and collects
 * what reaches the sink. Each table pairs a stream, cut into reads, with the lines expected from
 * it.
 */
#include "service/hub/core_stderr_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> reads;  // the stream, as the reads deliver it
  std::vector<std::string> lines;  // what reaches the log, in order
};

// Once feed returns false, the && skips every later feed but finish still runs, so these cases
// also check that finish adds nothing after a stop.
std::vector<std::string> split(const std::vector<std::string>& reads) {
  std::vector<std::string> lines;
  CoreStderrLines splitter([&](std::string line) { lines.push_back(std::move(line)); });
  bool open = true;
  for (const auto& read : reads) open = open && splitter.feed(read);
  splitter.finish();
  return lines;
}

TEST(CoreStderrLines, CutsTheStreamIntoLines) {
  // The case with cr and lf in separate reads works because "a\r" stays pending until the line
  // feed arrives. A cr at the very end survives, since finish strips nothing.
  const Case cases[] = {
      {"cr lf, lf and a last line without lf", {"a\r\nb\nc"}, {"a", "b", "c"}},
      {"empty lines are lines", {"\n\r\n\n"}, {"", "", ""}},
      {"a stream ending in lf has no extra last line", {"x\n"}, {"x"}},
      {"an empty stream has no line", {}, {}},
      {"only one cr before the lf goes", {"a\r\r\n"}, {"a\r"}},
      {"a cr elsewhere stays", {"a\rb\n\rc\n"}, {"a\rb", "\rc"}},
      {"a cr at the very end stays", {"a\r"}, {"a\r"}},
      {"a line spans reads", {"he", "ll", "o\nwor", "ld"}, {"hello", "world"}},
      {"cr and lf in separate reads", {"a\r", "\nb"}, {"a", "b"}},
      {"lf alone in a read", {"a", "\n", "\n"}, {"a", ""}},
      {"utf-8 sequence split across reads", {"\xE2\x82", "\xAC\n"}, {"\xE2\x82\xAC"}},
      {"empty reads change nothing", {"a", "", "b\n"}, {"ab"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.reads), c.lines) << c.name;
}

TEST(CoreStderrLines, StopsAtTheFirstLineThatIsNotUtf8) {
  // The case with invalid bytes split across reads shows that validity is judged on the whole
  // line, not on each read: "x" and its trailing byte wait unchecked in pending until the line
  // feed.
  const Case cases[] = {
      {"invalid line and all after it dropped", {"ok\n\xFF\nafter\n"}, {"ok"}},
      {"later reads are ignored", {"ok\n\xC0\xAF\n", "after\n", "tail"}, {"ok"}},
      {"a truncated sequence at the end of a line", {"ok\n\xE2\x82\nafter"}, {"ok"}},
      {"invalid last line without lf", {"ok\n\xFF"}, {"ok"}},
      {"invalid bytes split across reads", {"ok\nx\xED", "\xA0\x80y\nafter\n"}, {"ok"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.reads), c.lines) << c.name;
}

TEST(CoreStderrLines, ReportsThatTheStreamIsDone) {
  std::vector<std::string> lines;
  CoreStderrLines splitter([&](std::string line) { lines.push_back(std::move(line)); });
  EXPECT_TRUE(splitter.feed("one\ntwo"));
  // The pending "two" and the invalid bytes form a single line, so "two" is dropped with them.
  // From then on feed returns false at once.
  EXPECT_FALSE(splitter.feed("\xFF\nthree\n"));
  EXPECT_FALSE(splitter.feed("four\n"));
  splitter.finish();
  EXPECT_EQ(lines, (std::vector<std::string>{"one"}))
      << "the partial line before the invalid bytes belongs to the invalid line";
}

TEST(CoreStderrLines, KeepsALongLineWhole) {
  // Longer than a read of the pipe, delivered in reads of the reader's size.
  const std::string long_line(20000, 'x');
  const std::string stream = long_line + "\r\nend";
  std::vector<std::string> reads;
  // The stream is 20000 + 2 + 3 = 20005 bytes, delivered in reads of 8192, 8192 and 3621. The
  // cr-lf lands in the third read, so the x's build up in pending across two whole reads.
  for (std::size_t at = 0; at < stream.size(); at += 8192) reads.push_back(stream.substr(at, 8192));
  EXPECT_EQ(split(reads), (std::vector<std::string>{long_line, "end"}));
}

}  // namespace
}  // namespace quorvane
