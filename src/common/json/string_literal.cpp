/*
 * Writes text as a quoted JSON string literal, escaping only the quote, the backslash and bytes
 * below 0x20; string_literal wraps append_string_literal for a fresh string.
 */
#include "common/json/string_literal.h"

#include <cstdio>

namespace quorvane::json {

void append_string_literal(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          // Eight bytes hold the six escape characters plus snprintf's terminator.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string string_literal(std::string_view text) {
  std::string out;
  append_string_literal(out, text);
  return out;
}

}  // namespace quorvane::json
