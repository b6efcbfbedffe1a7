#pragma once
// Security for the probe's pipe: only the user this process runs as may open it. With the
// account's default security other local users could open the pipe before the probe's own
// client does, and hold it.

#include <windows.h>

#include <memory>

#include "common/result.h"

namespace quorvane {

class OwnUserOnlySecurity {
 public:
  // Reads the process token's user and builds a descriptor whose DACL has one entry: full
  // file access for that user.
  static Result<OwnUserOnlySecurity> create();

  // Not inheritable; points into this object, which must outlive the call it is handed to.
  SECURITY_ATTRIBUTES attributes() const;

 private:
  struct LocalFreer {
    void operator()(void* memory) const { LocalFree(memory); }
  };

  OwnUserOnlySecurity(std::unique_ptr<ACL, LocalFreer> dacl,
                      std::unique_ptr<SECURITY_DESCRIPTOR> descriptor)
      : dacl_(std::move(dacl)), descriptor_(std::move(descriptor)) {}

  std::unique_ptr<ACL, LocalFreer> dacl_;
  // Absolute form: it refers to dacl_, whose address does not change when this object moves.
  std::unique_ptr<SECURITY_DESCRIPTOR> descriptor_;
};

}  // namespace quorvane
