#include "storage/data_dir.h"

#include "storage/test_support_win.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_dir;

class DataDirWin : public testing::ScratchProgramData {};

TEST_F(DataDirWin, CreatesTheFolderWithItsMissingParents) {
  const std::wstring program_data = root_ + L"\\a\\b";
  set_program_data(program_data);
  EXPECT_EQ(data_dir(), program_data + L"\\Quorvane");
  EXPECT_TRUE(GetFileAttributesW((program_data + L"\\Quorvane").c_str()) &
              FILE_ATTRIBUTE_DIRECTORY);
  // A second call finds it there and gives the same path.
  EXPECT_EQ(data_dir(), program_data + L"\\Quorvane");
}

TEST_F(DataDirWin, PathAloneCreatesNothing) {
  EXPECT_EQ(data_dir_path(), data_dir_);
  set_program_data(root_ + L"\\missing\\");
  EXPECT_EQ(data_dir_path(), root_ + L"\\missing\\Quorvane");
  EXPECT_TRUE(list_dir(root_).empty());
}

TEST_F(DataDirWin, FailedCreationStillGivesThePath) {
  // A file where a parent folder should be: nothing can be created below it.
  testing::write_file(root_ + L"\\blocked", "x");
  set_program_data(root_ + L"\\blocked");
  EXPECT_EQ(data_dir(), root_ + L"\\blocked\\Quorvane");
  EXPECT_FALSE(file_exists(root_ + L"\\blocked\\Quorvane"));
}

TEST_F(DataDirWin, UnsetEmptyOrNonUnicodeProgramDataNamesNothing) {
  const std::optional<std::wstring> values[] = {
      std::nullopt, L"",
      root_ + L"\\" + wchar_t(0xD800),  // a high surrogate without its low half
  };
  for (const auto& value : values) {
    set_program_data(value);
    EXPECT_EQ(data_dir_path(), std::nullopt);
    EXPECT_EQ(data_dir(), std::nullopt);
  }
  EXPECT_TRUE(list_dir(root_).empty());
}

}  // namespace
}  // namespace quorvane
