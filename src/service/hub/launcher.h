#pragma once
// The core process launcher: one recorded core process at most, launched only when the file's
// SHA-256 digest equals ALLOWED_CORE_DIGEST.

#include <string>

#include "service/hub/start_params.h"

namespace quorvane {

// 64 lower-case hex digits, or the empty text when the file cannot be opened or read.
std::string digest_file(const std::string& path);

// The reply text of POST /start: empty on success, else the refusal or the launch failure.
std::string start_core(const StartParams& params);

// Ends and forgets the recorded core process, waiting for it; always returns the empty text.
std::string stop_core();

// True while the recorded core process runs; forgets a record whose process has ended.
bool core_alive();

}  // namespace quorvane
