#pragma once
// Helpers for the Windows tests of the data directory and the file log: a fresh ProgramData
// folder per test, plain file access, and a second process to touch files from.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/testing/test_support_win.h"

namespace quorvane::testing {

void write_file(const std::wstring& path, std::string_view contents);
bool file_exists(const std::wstring& path);
// Names in `dir`, without "." and "..", sorted.
std::vector<std::wstring> list_dir(const std::wstring& dir);

// Runs log_share_probe (built beside the test program) with `arguments` and returns its exit
// code: 0 when the operation worked, the Windows error code otherwise.
DWORD run_share_probe(const std::wstring& arguments);

// The current UTC time formatted by Windows itself, to bracket the log's timestamps.
std::string utc_now_text();

// Gives each test an empty folder as ProgramData, a log file slot that holds nothing, and no
// standard error (as in the service), and undoes all of it afterwards.
class ScratchProgramData : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Names `path` as ProgramData, or removes the variable for nullopt.
  static void set_program_data(const std::optional<std::wstring>& path);

  std::wstring root_;      // empty, fresh folder, ProgramData to begin with
  std::wstring data_dir_;  // root_ + "\Quorvane"

 private:
  HANDLE saved_stderr_ = nullptr;
  std::optional<std::wstring> saved_program_data_;
};

}  // namespace quorvane::testing
