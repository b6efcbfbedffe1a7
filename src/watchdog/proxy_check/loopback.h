#pragma once

#include <string_view>

namespace quorvane {

// True for "localhost", "loopback", "::1", "0:0:0:0:0:0:0:1" (after full Unicode lower-casing)
// and dotted-quad addresses in 127.0.0.0/8 whose parts are an optional "+" and digits.
bool is_loopback_host(std::string_view host);

}  // namespace quorvane
