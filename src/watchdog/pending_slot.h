#pragma once
// The one remembered residue suspicion for the whole machine.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "watchdog/observation.h"

namespace quorvane {

// Age a suspicion must reach before it is residue.
inline constexpr std::chrono::seconds CONFIRM_SECS{30};

struct PendingResidue {
  std::string sid;
  std::string proxy_server;  // the registry's ProxyServer text when the suspicion arose
  MonotonicTime since;
  friend bool operator==(const PendingResidue&, const PendingResidue&) = default;
};

class PendingSlot {
 public:
  // True (and the slot emptied) when it holds this user's suspicion of this very text and that
  // suspicion is at least CONFIRM_SECS old; otherwise this suspicion replaces whatever the slot
  // held, since = now, and the result is false.
  bool confirm_or_suspect(const std::string& sid, const std::string& proxy_server,
                          MonotonicTime now);
  // Empties the slot when it holds a suspicion of this user.
  void forget_user(const std::string& sid);
  void clear();
  std::optional<PendingResidue> current() const;

 private:
  mutable std::mutex lock_;
  std::optional<PendingResidue> pending_;
};

// The process-wide slot, empty at first use.
PendingSlot& pending_slot();

}  // namespace quorvane
