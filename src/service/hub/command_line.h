#pragma once
// Windows command lines. A child parses its command line itself (CommandLineToArgvW or its C
// runtime), so each argument is encoded such that those parsers give it back unchanged.

#include <string>
#include <string_view>

namespace quorvane {

// `arg` as one argument: quoted when empty or holding a space or a tab; a double quote gets a
// backslash, and backslashes that stand before a double quote (or the closing quote) are doubled.
std::string quote_argument(std::string_view arg);

// The core's command line: the path in double quotes, one space, then `arg` as one argument.
std::string core_command_line(std::string_view path, std::string_view arg);

}  // namespace quorvane
