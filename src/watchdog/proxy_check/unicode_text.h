#pragma once
// Unicode-aware text helpers for the proxy address parsers, on UTF-8 text.

#include <string>
#include <string_view>

namespace quorvane {

bool is_white_space(char32_t code_point);

// Full Unicode lower-casing (U+212A KELVIN SIGN becomes k, U+0130 becomes i + U+0307).
std::string to_lower_full(std::string_view text);

// The text without White_Space code points at either end.
std::string_view trim_white_space(std::string_view text);

// Decodes the code point at `pos` and moves `pos` past it; ill-formed bytes give U+FFFD and
// move one byte on.
char32_t next_code_point(std::string_view text, std::size_t& pos);

}  // namespace quorvane
