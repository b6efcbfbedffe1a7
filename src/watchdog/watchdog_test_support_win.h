#pragma once
// Shared by the watchdog's tests under Wine: a data directory of their own, the stand-in GUI as
// a second process, and the prefix user's Internet settings.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common/testing/test_support_win.h"
#include "common/unique_handle_win.h"
#include "watchdog/proxy_check/proxy_settings.h"

namespace quorvane::testing {

// Points ProgramData at a folder of this test program (the same one for all its tests: the file
// log keeps helper.log open where it first opened it) and gives its data directory, created.
std::wstring use_test_program_data();
std::wstring data_dir();

// What the file log appended to helper.log since this object was made.
class LogTail {
 public:
  LogTail();
  std::string text() const;

 private:
  std::size_t start_ = 0;
};

// The stand-in GUI, started with `arguments` and waited for until it is ready; killed (without
// any cleanup of its own) by kill() or at the end.
class StandInGui {
 public:
  explicit StandInGui(const std::wstring& arguments);
  ~StandInGui() { kill(); }
  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }
  void kill();

 private:
  UniqueHandle process_;
  DWORD pid_ = 0;
  bool ready_ = false;
};

bool write_whole_file(const std::wstring& path, const std::string& bytes);

// The current user's Internet settings key, as the GUI writes it.
void set_internet_setting(const wchar_t* name, DWORD type, const std::vector<BYTE>& data);
std::optional<RegistryValue> internet_setting(const wchar_t* name);

std::vector<BYTE> utf16z(std::wstring_view text);

}  // namespace quorvane::testing
