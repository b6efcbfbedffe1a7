/*
 * Each test writes table contents to one temporary file and loads it back; TearDown deletes the
 * file after every test.
 */
#include "common/json/fixture_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace quorvane::json {
namespace {

class FixtureRowsTest : public ::testing::Test {
 protected:
  std::string write(const std::string& contents) {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned and read.
    std::ofstream(path_, std::ios::binary) << contents;
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }

 private:
  std::string path_ = ::testing::TempDir() + "fixture_rows_test.tsv";
};

TEST_F(FixtureRowsTest, DecodesRowsAfterTheHeader) {
  std::string error;
  const auto rows = load_fixture_rows(
      write("id\tinput_hex\texpected\r\na1\t7b0a00ff\tERR x at line 1\r\nempty\t\tOK\n"), error);
  ASSERT_EQ(rows.size(), 2u) << error;
  EXPECT_EQ(rows[0].id, "a1");
  EXPECT_EQ(rows[0].input, std::string("{\n\0\xFF", 4));
  EXPECT_EQ(rows[0].expected, "ERR x at line 1");
  EXPECT_EQ(rows[1].input, "");
  EXPECT_EQ(rows[1].expected, "OK");
}

TEST_F(FixtureRowsTest, RefusesMalformedTables) {
  // These cases are odd-length hex, non-hex digits, a missing expected column, and a header with
  // no rows.
  for (const std::string contents :
       {"id\tinput_hex\texpected\nx\t7\tOK\n", "id\tinput_hex\texpected\nx\tzz\tOK\n",
        "id\tinput_hex\texpected\nx\t7b\n", "id\tinput_hex\texpected\n"}) {
    std::string error;
    EXPECT_TRUE(load_fixture_rows(write(contents), error).empty()) << contents;
    EXPECT_FALSE(error.empty()) << contents;
  }
  std::string error;
  EXPECT_TRUE(load_fixture_rows("/nonexistent/fixture.tsv", error).empty());
  EXPECT_FALSE(error.empty());
}

TEST(FixtureLiteralTest, EscapesLikeTheTables) {
  // The explicit length is needed because the text holds a NUL. \b and \f take short escapes,
  // unlike in quoted_text, while 0x7f and multi-byte sequences pass through unchanged.
  EXPECT_EQ(fixture_literal(std::string("a\"\\\b\t\n\f\r\0\x1f\x7f\xC3\xA9", 13)),
            "\"a\\\"\\\\\\b\\t\\n\\f\\r\\u0000\\u001f\x7f\xC3\xA9\"");
}

}  // namespace
}  // namespace quorvane::json
