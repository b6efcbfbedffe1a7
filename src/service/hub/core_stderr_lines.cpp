/*
 * feed() cuts complete lines out of the buffered bytes and passes each to emit(). emit() checks
 * that the line is valid UTF-8; on the first invalid line it sets stopped_ and drops whatever is
 * pending.
 */
#include "service/hub/core_stderr_lines.h"

#include "common/utf.h"

namespace quorvane {

bool CoreStderrLines::feed(std::string_view bytes) {
  if (stopped_) return false;
  // Only the new bytes can hold a line feed: the pending ones were searched before.
  std::size_t search_from = pending_.size();
  pending_.append(bytes);
  std::size_t line_start = 0;
  for (std::size_t lf; (lf = pending_.find('\n', search_from)) != std::string::npos;) {
    std::string_view line(pending_.data() + line_start, lf - line_start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!emit(line)) return false;
    // For example, with pending "ab" and bytes "c\nd", the search starts at 2 and emits "abc", and
    // the erase then keeps only "d".
    line_start = search_from = lf + 1;
  }
  pending_.erase(0, line_start);
  return true;
}

void CoreStderrLines::finish() {
  // A final line keeps any trailing carriage return, because only a line feed triggers its
  // removal.
  if (stopped_ || pending_.empty()) return;
  emit(pending_);
  pending_.clear();
}

bool CoreStderrLines::emit(std::string_view line) {
  if (!is_valid_utf8(line)) {
    stopped_ = true;
    pending_.clear();
    return false;
  }
  sink_(std::string(line));
  return true;
}

}  // namespace quorvane
