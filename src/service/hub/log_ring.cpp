/*
 * Keeps the log in one process-wide deque behind a mutex. log_line appends each message with a
 * line feed and drops the oldest entry at capacity; log_snapshot and log_joined read under the
 * same lock.
 */
#include "service/hub/log_ring.h"

#include <deque>
#include <mutex>

namespace quorvane {
namespace {

struct LogRing {
  std::mutex lock;
  std::deque<std::string> entries;
};

// Created on first use, never destroyed: writers may still log while the process exits.
LogRing& ring() {
  static LogRing* instance = new LogRing;
  return *instance;
}

}  // namespace

void log_line(std::string message) {
  message += '\n';
  LogRing& r = ring();
  std::lock_guard guard(r.lock);
  // Dropping one entry before each push when the ring is exactly full keeps it at
  // LOG_RING_CAPACITY or less; for example, the 101st entry evicts the first.
  if (r.entries.size() == LOG_RING_CAPACITY) r.entries.pop_front();
  r.entries.push_back(std::move(message));
}

std::vector<std::string> log_snapshot() {
  LogRing& r = ring();
  std::lock_guard guard(r.lock);
  return {r.entries.begin(), r.entries.end()};
}

std::string log_joined() {
  LogRing& r = ring();
  std::lock_guard guard(r.lock);
  // The exact size is n - 1 separators plus all entry lengths; for example, "a\n" and "b\n" give 1
  // + 4 = 5.
  std::size_t size = r.entries.empty() ? 0 : r.entries.size() - 1;
  for (const std::string& entry : r.entries) size += entry.size();
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; i < r.entries.size(); ++i) {
    if (i > 0) text += '\n';
    text += r.entries[i];
  }
  return text;
}

}  // namespace quorvane
