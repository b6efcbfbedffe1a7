#pragma once
// Text written as a JSON string literal, the one form our JSON output and the reference tables
// share.

#include <string>
#include <string_view>

namespace quorvane::json {

// Appends `text` in double quotes with \" \\ \b \f \n \r \t escaped, the other control
// characters as \u00xx, and every other byte (UTF-8 sequences included) as it is.
void append_string_literal(std::string& out, std::string_view text);

std::string string_literal(std::string_view text);

}  // namespace quorvane::json
