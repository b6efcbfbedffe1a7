#include <windows.h>

#include "common/unique_handle_win.h"
#include "common/utf.h"
#include "storage/data_dir.h"
#include "watchdog/lock_probe.h"

namespace quorvane {

LockProbe probe_gui_lock(const std::string& sid) {
  const std::optional<std::wstring> data_dir = data_dir_path();
  if (!data_dir) return LockProbe::Failed;
  const std::wstring path = *data_dir + L"\\sessions\\" + to_wide(sid) + L"\\app_alive.lock";

  // The attributes can be read while the GUI holds the file without sharing.
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
    return LockProbe::Absent;
  }
  const UniqueHandle exclusive(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (exclusive) return LockProbe::Free;  // closed at once: a GUI starting now must not see it
  return GetLastError() == ERROR_SHARING_VIOLATION ? LockProbe::Held : LockProbe::Failed;
}

}  // namespace quorvane
