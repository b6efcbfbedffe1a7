#pragma once
// The reply of POST /start for an executable whose digest is not the allowed one.

#include <string>
#include <string_view>

namespace quorvane {

// `digest` is the requested file's digest text, empty when the file could not be read.
std::string refusal_message(std::string_view digest, std::string_view allowed_digest);

}  // namespace quorvane
