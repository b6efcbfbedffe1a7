#include "watchdog/lock_probe.h"

#include <gtest/gtest.h>

#include "common/utf.h"
#include "watchdog/marker_file.h"
#include "watchdog/watchdog_test_support_win.h"

namespace quorvane {
namespace {

using testing::data_dir;
using testing::StandInGui;

// A user of its own per test program, so that no other test's files get in the way.
class GuiLock : public ::testing::Test {
 protected:
  void SetUp() override {
    program_data_ = testing::use_test_program_data();
    sid_ = "S-1-5-21-9-9-9-" + std::to_string(GetCurrentProcessId());
    user_dir_ = data_dir() + L"\\sessions\\" + to_wide(sid_);
    lock_path_ = user_dir_ + L"\\app_alive.lock";
  }
  void TearDown() override {
    // Puts back the value use_test_program_data returned, since the tests change ProgramData.
    SetEnvironmentVariableW(L"ProgramData", program_data_.c_str());
    DeleteFileW(lock_path_.c_str());
  }

  std::wstring program_data_;
  std::string sid_;
  std::wstring user_dir_;
  std::wstring lock_path_;
};

TEST_F(GuiLock, IsAbsentWithoutTheUsersFolderOrFile) {
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Absent);
  CreateDirectoryW((data_dir() + L"\\sessions").c_str(), nullptr);
  CreateDirectoryW(user_dir_.c_str(), nullptr);
  // A folder without the lock file still reads as Absent, because the attribute lookup fails.
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Absent);
}

TEST_F(GuiLock, IsFreeWhenNobodyHoldsTheFile) {
  CreateDirectoryW((data_dir() + L"\\sessions").c_str(), nullptr);
  CreateDirectoryW(user_dir_.c_str(), nullptr);
  ASSERT_TRUE(testing::write_whole_file(lock_path_, ""));
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Free);
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Free);  // the probe let go of it
}

TEST_F(GuiLock, IsHeldWhileAnotherProcessHasItOpenAndFreeOnceThatProcessDied) {
  StandInGui gui(L"--program-data \"" + program_data_ + L"\" --sid " + to_wide(sid_) +
                 L" --no-marker");
  ASSERT_TRUE(gui.ready());
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Held);
  // After the holder is killed the file remains but nobody has it open, so the probe's exclusive
  // open succeeds.
  gui.kill();
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Free);
}

TEST_F(GuiLock, IsHeldWhateverShareModeTheHolderAllows) {
  CreateDirectoryW((data_dir() + L"\\sessions").c_str(), nullptr);
  CreateDirectoryW(user_dir_.c_str(), nullptr);
  // Even a holder sharing read, write and delete blocks the probe, because the probe's own open
  // allows no sharing at all.
  const UniqueHandle reader(CreateFileW(lock_path_.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(reader);
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Held);
}

TEST_F(GuiLock, FailsAndNoMarkerPathWithoutProgramData) {
  // An unset variable here, and an empty one below, both leave no data directory, so the probe
  // fails and there is no marker path.
  SetEnvironmentVariableW(L"ProgramData", nullptr);
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Failed);
  EXPECT_FALSE(marker_path());
  EXPECT_FALSE(read_owner_marker());
  SetEnvironmentVariableW(L"ProgramData", L"");
  EXPECT_EQ(probe_gui_lock(sid_), LockProbe::Failed);
  EXPECT_FALSE(marker_path());
}

TEST_F(GuiLock, MarkerIsReadWholeAndDeletedInTheDataDirectory) {
  const std::wstring path = data_dir() + L"\\proxy_owner.json";
  ASSERT_EQ(marker_path(), std::filesystem::path(path));
  const std::string contents(10000, 'm');  // more than one read
  ASSERT_TRUE(testing::write_whole_file(path, contents));
  {
    // The GUI may hold its marker open for writing while the watchdog reads it.
    const UniqueHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The writer allows read sharing, so the whole marker can still be read while the writer holds
    // it open.
    EXPECT_EQ(read_owner_marker(), contents);
  }
  delete_owner_marker();
  EXPECT_FALSE(read_owner_marker());
  delete_owner_marker();  // nothing to delete: no harm
}

}  // namespace
}  // namespace quorvane
