#pragma once
// The JSON body of POST /start.

#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

struct StartParams {
  std::string path;  // executable to digest and launch, the same text for both
  std::string arg;   // the one command-line argument of the core process
  friend bool operator==(const StartParams&, const StartParams&) = default;
};

// The reader's message, e.g. "missing field `arg` at line 1 column 14": the text that follows
// "Request body deserialize error: " in a 400 reply.
struct JsonError {
  std::string message;
};

// Exactly one JSON value (an object with `path` and `arg`, or an array of two strings),
// whitespace around it allowed.
std::variant<StartParams, JsonError> parse_start_params(std::string_view body);

}  // namespace quorvane
