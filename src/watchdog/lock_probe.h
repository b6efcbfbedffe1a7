#pragma once
// Whether the user's GUI runs: the GUI holds sessions\<SID>\app_alive.lock open without sharing.

#include <string>

namespace quorvane {

enum class LockProbe {
  Absent,  // the file's attributes cannot be read: no such file or folder
  Free,    // it could be opened exclusively: nobody holds it
  Held,    // the exclusive open met a sharing violation: the GUI runs
  Failed,  // no data directory, or the open failed otherwise
};

LockProbe probe_gui_lock(const std::string& sid);

}  // namespace quorvane
