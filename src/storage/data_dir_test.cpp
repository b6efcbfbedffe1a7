/*
 * Tests the pure path helpers: how data_dir_for joins Quorvane onto ProgramData values, how it
 * refuses empty or broken UTF-16, and how ancestor_lengths splits paths into parent prefixes.
 */
#include "storage/data_dir.h"

#include <gtest/gtest.h>

#include "common/utf.h"

namespace quorvane {
namespace {

// Only an ASCII letter followed by a colon counts as a bare drive, so "1:" and "CD:" get a
// backslash like any other name.
TEST(DataDir, JoinsQuorvaneToProgramData) {
  struct Case {
    std::u16string program_data;
    std::u16string path;
  } cases[] = {
      {u"C:\\ProgramData", u"C:\\ProgramData\\Quorvane"},
      {u"C:\\ProgramData\\", u"C:\\ProgramData\\Quorvane"},
      {u"D:/data/", u"D:/data/Quorvane"},
      {u"C:\\", u"C:\\Quorvane"},
      {u"C:", u"C:Quorvane"},  // a bare drive: relative to that drive's current folder
      {u"z:", u"z:Quorvane"},
      {u"1:", u"1:\\Quorvane"},
      {u"CD:", u"CD:\\Quorvane"},
      {u"\\\\server\\share", u"\\\\server\\share\\Quorvane"},
      {u"relative", u"relative\\Quorvane"},
      {u"C:\\Daten \xD83D\xDE00", u"C:\\Daten \xD83D\xDE00\\Quorvane"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data_dir_for(c.program_data), c.path) << utf16_to_utf8(c.program_data);
  }
}

// The broken cases place the lone surrogate mid-text, alone, and at the very end.
TEST(DataDir, EmptyOrNonUnicodeProgramDataNamesNoDirectory) {
  const std::u16string values[] = {
      u"",
      {u'C', u':', u'\\', char16_t(0xD800), u'x'},  // high surrogate without its low half
      {u'C', u':', u'\\', char16_t(0xDC00)},        // low surrogate alone
      {u'C', u':', u'\\', char16_t(0xD83D)},        // cut off at the end
  };
  for (const auto& value : values) EXPECT_EQ(data_dir_for(value), std::nullopt);
}

TEST(DataDir, AncestorsAreEveryPrefixEndingBeforeASeparator) {
  struct Case {
    std::u16string path;
    std::vector<std::size_t> lengths;
  } cases[] = {
      {u"C:\\ProgramData\\Quorvane", {2, 14}}, {u"C:Quorvane", {}},
      {u"C:\\a//b\\Quorvane", {2, 4, 7}},      {u"\\\\server\\share\\Quorvane", {8, 14}},
      {u"\\\\?\\C:\\x\\Quorvane", {3, 6, 8}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ancestor_lengths(c.path), c.lengths) << utf16_to_utf8(c.path);
  }
}

}  // namespace
}  // namespace quorvane
