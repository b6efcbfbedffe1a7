#include "storage/file_log_core.h"

namespace quorvane {
namespace {

constexpr std::string_view kPrefix = "[watchdog] ";

}  // namespace

void file_log_with(const FileLogSinks& sinks, std::string_view message) {
  std::string text;
  text.reserve(kPrefix.size() + message.size() + 1);
  text.append(kPrefix).append(message);
  sinks.echo(text + '\n');

  // Formatting happens before the slot's lock is taken, so a waiting line may reach the file
  // after a later-stamped one.
  const std::optional<std::string> stamp = sinks.timestamp();
  if (!stamp) return;
  std::string line;
  line.reserve(stamp->size() + 1 + text.size() + 1);
  line.append(*stamp).append(1, '\t').append(text).append(1, '\n');
  sinks.slot.append(sinks.storage, line);
}

}  // namespace quorvane
