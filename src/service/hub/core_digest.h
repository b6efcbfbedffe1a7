#pragma once
// The SHA-256 digest (64 lower-case hex digits) of the one core executable the service launches.
// A build setting: QUORVANE_ALLOWED_CORE_DIGEST, or the digest of the demo core built here.

#include <string_view>

namespace quorvane {

extern const std::string_view ALLOWED_CORE_DIGEST;

}  // namespace quorvane
