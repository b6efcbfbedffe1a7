#include "service/hub/command_line.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(QuoteArgument, EncodesForTheStandardParsers) {
  struct Case {
    std::string arg;
    std::string encoded;
  } cases[] = {
      {"", R"("")"},
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(a"b)", R"(a\"b)"},
      {R"(\)", R"(\)"},  // unquoted: backslashes are literal
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(C:\my dir\)", R"("C:\my dir\\")"},  // doubled before the closing quote
      {R"(C:\my dir\\)", R"("C:\my dir\\\\")"},
      {R"(a\\b c)", R"("a\\b c")"},  // not before a quote: left alone
      {R"(a\"b)", R"(a\\\"b)"},      // one backslash before a quote
      {R"(a\\"b)", R"(a\\\\\"b)"},   // a run of two before a quote
      {R"(" \)", R"("\" \\")"},
      {"\xE2\x82\xAC \"", "\"\xE2\x82\xAC \\\"\""},  // UTF-8 passes through untouched
  };
  for (const auto& c : cases) EXPECT_EQ(quote_argument(c.arg), c.encoded) << c.arg;
}

TEST(CoreCommandLine, QuotesThePathAndAddsOneArgument) {
  EXPECT_EQ(core_command_line(R"(C:\Program Files\core.exe)", "run -c x"),
            R"("C:\Program Files\core.exe" "run -c x")");
  EXPECT_EQ(core_command_line(R"(core.exe)", ""), R"("core.exe" "")");
  EXPECT_EQ(core_command_line(R"(C:\core.exe)", "x"), R"("C:\core.exe" x)");
}

}  // namespace
}  // namespace quorvane
