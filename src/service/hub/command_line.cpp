#include "service/hub/command_line.h"

namespace quorvane {

std::string quote_argument(std::string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  out.reserve(arg.size() + 2);
  if (quoted) out += '"';
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // Backslashes only escape when a double quote follows them; elsewhere they are literal.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out += c;
  }
  if (quoted) {
    out.append(backslashes, '\\');  // the run before the closing quote must not escape it
    out += '"';
  }
  return out;
}

std::string core_command_line(std::string_view path, std::string_view arg) {
  std::string line;
  line.reserve(path.size() + arg.size() + 4);
  line += '"';
  line += path;
  line += "\" ";
  line += quote_argument(arg);
  return line;
}

}  // namespace quorvane
