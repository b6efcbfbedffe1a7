// Native builds (tests, benchmarks) have no FormatMessageW; a short stand-in text keeps the
// shape of the messages that embed an OS error.
#include "common/result.h"

namespace quorvane {

std::string system_message(std::uint32_t code) { return "Windows error " + std::to_string(code); }

}  // namespace quorvane
