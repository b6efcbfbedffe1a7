#pragma once
// How values are shown in the reader's messages ("integer `5`", "string \"x\"").

#include <string>
#include <string_view>

#include "common/json/number.h"

namespace quorvane::json {

// The shortest decimal text that reads back as the same double, without exponent:
// 1e3 -> "1000", 0.1 -> "0.1", -0.0 -> "-0". Not for infinities or NaN (the reader has none).
std::string float_text(double value);

// A valid UTF-8 text between double quotes, with \t \r \n \" \\ \0 escaped and every character
// that does not print on its own (controls, format characters, combining marks, unassigned code
// points) written as \u{hex}.
std::string quoted_text(std::string_view utf8);

// "integer `5`", "integer `-5`" or "floating point `1.5`".
std::string describe_number(const Number& number);

}  // namespace quorvane::json
