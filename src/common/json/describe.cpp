#include "common/json/describe.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace quorvane::json {
namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

constexpr CodePointRange kUnprintable[] = {
#include "common/json/unprintable_ranges.inc"
};

bool is_unprintable(std::uint32_t code_point) {
  const auto* range =
      std::upper_bound(std::begin(kUnprintable), std::end(kUnprintable), code_point,
                       [](std::uint32_t c, const CodePointRange& r) { return c < r.first; });
  return range != std::begin(kUnprintable) && code_point <= std::prev(range)->last;
}

// Decodes the code point at `pos` of valid UTF-8 and advances past it.
std::uint32_t decode(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  length = std::min(length, utf8.size() - pos);
  std::uint32_t value = length == 1   ? lead
                        : length == 2 ? (lead & 0x1Fu)
                        : length == 3 ? (lead & 0x0Fu)
                                      : (lead & 0x07u);
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(pos + i) & 0x3Fu);
  pos += length;
  return value;
}

std::string lower_hex(std::uint32_t value) {
  char buffer[8];
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value, 16);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string float_text(double value) {
  // The shortest round-trip digits in scientific form, e.g. "-1.2345e+29", then laid out in
  // positional notation.
  char buffer[64];
  const auto result =
      std::to_chars(std::begin(buffer), std::end(buffer), value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

  const bool negative = scientific.front() == '-';
  const std::size_t e = scientific.find('e');
  std::string digits;
  for (const char c : scientific.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(scientific.substr(e + 1)).c_str());

  std::string text = negative ? "-" : "";
  if (digits.find_first_not_of('0') == std::string::npos) return text + "0";
  // Digits before the decimal point.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  if (point <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-point), '0');
    text += digits;
  } else if (point >= count) {
    text += digits;
    text.append(static_cast<std::size_t>(point - count), '0');
  } else {
    text += digits.substr(0, static_cast<std::size_t>(point));
    text += '.';
    text += digits.substr(static_cast<std::size_t>(point));
  }
  return text;
}

std::string quoted_text(std::string_view utf8) {
  std::string text = "\"";
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::size_t start = pos;
    const std::uint32_t c = decode(utf8, pos);
    switch (c) {
      case 0:
        text += "\\0";
        continue;
      case '\t':
        text += "\\t";
        continue;
      case '\r':
        text += "\\r";
        continue;
      case '\n':
        text += "\\n";
        continue;
      case '"':
        text += "\\\"";
        continue;
      case '\\':
        text += "\\\\";
        continue;
      default:
        break;
    }
    if (is_unprintable(c)) {
      text += "\\u{" + lower_hex(c) + "}";
    } else {
      text += utf8.substr(start, pos - start);
    }
  }
  return text + "\"";
}

std::string describe_number(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned:
      return "integer `" + std::to_string(number.unsigned_value) + "`";
    case Number::Kind::Signed:
      return "integer `" + std::to_string(number.signed_value) + "`";
    case Number::Kind::Float:
      break;
  }
  return "floating point `" + float_text(number.float_value) + "`";
}

}  // namespace quorvane::json
