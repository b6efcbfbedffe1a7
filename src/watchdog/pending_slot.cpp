/*
 * Holds at most one residue suspicion behind a mutex. confirm_or_suspect is the only call that
 * fills the slot. A later call for the same user and text, made at least CONFIRM_SECS after the
 * first, confirms the suspicion and empties the slot.
 */
#include "watchdog/pending_slot.h"

namespace quorvane {

bool PendingSlot::confirm_or_suspect(const std::string& sid, const std::string& proxy_server,
                                     MonotonicTime now) {
  std::lock_guard guard(lock_);
  // For example, a suspicion held since t=0 is confirmed at t=30s. At t=30s minus one tick it is
  // replaced, with since set to now, so the 30 seconds start again.
  if (pending_ && pending_->sid == sid && pending_->proxy_server == proxy_server &&
      now - pending_->since >= CONFIRM_SECS) {
    pending_.reset();
    return true;
  }
  pending_ = PendingResidue{sid, proxy_server, now};
  return false;
}

void PendingSlot::forget_user(const std::string& sid) {
  std::lock_guard guard(lock_);
  // A suspicion held for any other user stays in place.
  if (pending_ && pending_->sid == sid) pending_.reset();
}

void PendingSlot::clear() {
  std::lock_guard guard(lock_);
  pending_.reset();
}

std::optional<PendingResidue> PendingSlot::current() const {
  std::lock_guard guard(lock_);
  return pending_;
}

PendingSlot& pending_slot() {
  static PendingSlot slot;
  return slot;
}

}  // namespace quorvane
