#include "service/hub/launcher.h"

#include <windows.h>

#include <mutex>
#include <optional>
#include <utility>

#include "service/hub/core_digest.h"
#include "service/hub/core_process_win.h"
#include "service/hub/core_spawn_win.h"
#include "service/hub/core_stderr_reader_win.h"
#include "service/hub/digest_file_win.h"
#include "service/hub/launcher_refusal.h"
#include "service/hub/log_ring.h"

namespace quorvane {
namespace {

// At most one core process on record, for the whole service.
struct CoreSlot {
  std::mutex lock;
  std::optional<CoreProcess> record;
};

// Created on first use and never destroyed: a request may still be served while the process
// exits.
CoreSlot& core_slot() {
  static CoreSlot* slot = new CoreSlot;
  return *slot;
}

// The caller holds the slot's lock.
void end_recorded_core(CoreSlot& slot) {
  if (std::optional<CoreProcess> record = std::exchange(slot.record, std::nullopt)) {
    end_core_process(*record);
  }
}

std::string launch_failure(std::string description) {
  log_line(description);
  return description;
}

}  // namespace

std::string start_core(const StartParams& params) {
  // The handle stays open until the process has been created: shared for reading only, the
  // file cannot be rewritten, replaced or renamed between its digest and its launch.
  Result<UniqueHandle> file = open_core_file(params.path);
  const std::string digest = file ? digest_open_file(file->get()) : std::string();
  if (!file || digest != ALLOWED_CORE_DIGEST) {
    return refusal_message(digest, ALLOWED_CORE_DIGEST);
  }

  // One hold of the lock from ending the old core to recording the new one, so that
  // overlapping launches never leave a process running without a record.
  CoreSlot& slot = core_slot();
  std::lock_guard guard(slot.lock);
  end_recorded_core(slot);
  Result<SpawnedCore> spawned = spawn_core(params.path, params.arg);
  file->reset();
  if (!spawned) return launch_failure(describe(spawned.error()));

  const std::string reader_failure = start_core_stderr_reader(std::move(spawned->stderr_read));
  if (!reader_failure.empty()) {
    // A core whose standard error nobody reads would lose its log: do not keep it running.
    end_core_process(spawned->process);
    return launch_failure(reader_failure);
  }
  slot.record = std::move(spawned->process);
  return {};
}

std::string stop_core() {
  CoreSlot& slot = core_slot();
  std::lock_guard guard(slot.lock);
  end_recorded_core(slot);
  return {};
}

bool core_alive() {
  CoreSlot& slot = core_slot();
  std::lock_guard guard(slot.lock);
  if (!slot.record) return false;
  const HANDLE process = slot.record->process_handle.get();
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return true;  // running, or unknown
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process, &exit_code)) return true;
  slot.record.reset();
  return false;
}

}  // namespace quorvane
