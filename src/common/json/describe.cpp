#include "common/json/describe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <system_error>

namespace quorvane::json {
namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Must be sorted by `first` with no overlapping ranges, since is_unprintable binary-searches it.
constexpr CodePointRange kUnprintable[] = {
#include "common/json/unprintable_ranges.inc"
};

bool is_unprintable(std::uint32_t code_point) {
  const auto* range =
      std::upper_bound(std::begin(kUnprintable), std::end(kUnprintable), code_point,
                       [](std::uint32_t c, const CodePointRange& r) { return c < r.first; });
  // upper_bound finds the first range starting above the code point, so only the range before it
  // can hold it; a code point between two ranges lands after the lower one and fails the `last`
  // test.
  return range != std::begin(kUnprintable) && code_point <= std::prev(range)->last;
}

// Decodes the code point at `pos` of valid UTF-8 and advances past it.
std::uint32_t decode(std::string_view utf8, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // Clamped so that a sequence cut off at the end of the text never reads past it.
  length = std::min(length, utf8.size() - pos);
  std::uint32_t value = length == 1   ? lead
                        : length == 2 ? (lead & 0x1Fu)
                        : length == 3 ? (lead & 0x0Fu)
                                      : (lead & 0x07u);
  // Each continuation byte adds its low six bits: lead 0xD0 then 0x90 gives (0x10 << 6) | 0x10 =
  // 0x410.
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(pos + i) & 0x3Fu);
  pos += length;
  return value;
}

std::string lower_hex(std::uint32_t value) {
  char buffer[8];
  const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value, 16);
  return std::string(buffer, result.ptr);
}

// Decimal digits of a finite non-zero |value| with the exponent of the first one:
// value = 0.d1d2... * 10^(exponent + 1).
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits scientific_digits(double magnitude, std::optional<int> precision) {
  // The longest exact expansion of a double has 767 significant digits.
  char buffer[800];
  // For precision 780 the text is one digit, '.', 780 digits, 'e', a sign and at most three
  // exponent digits, 787 bytes in all.
  const auto result = precision ? std::to_chars(std::begin(buffer), std::end(buffer), magnitude,
                                                std::chars_format::scientific, *precision)
                                : std::to_chars(std::begin(buffer), std::end(buffer), magnitude,
                                                std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  Digits out;
  for (const char c : text.substr(0, e))
    if (c != '.') out.digits += c;
  // from_chars does not accept a leading '+', so it is skipped; 1234.5 gives the text 1.2345e+03,
  // digits 12345 and exponent 3.
  std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                  out.exponent);
  return out;
}

// The shortest digits that read back as `magnitude`. Where two such candidates lie equally
// close to it, the higher one is taken (the library's shortest form takes the even one).
Digits shortest_digits(double magnitude) {
  Digits shortest = scientific_digits(magnitude, std::nullopt);
  const Digits exact = scientific_digits(magnitude, 780);
  const std::size_t n = shortest.digits.size();
  // A tie holds when the exact expansion is the shortest digits followed by a 5 and then only
  // zeros, at the same exponent; had the shortest digits been rounded up, their prefix would not
  // match. The exact form has 781 digits, so index n exists.
  const bool halfway = exact.exponent == shortest.exponent &&
                       exact.digits.compare(0, n, shortest.digits) == 0 && exact.digits[n] == '5' &&
                       exact.digits.find_first_not_of('0', n + 1) == std::string::npos;
  if (!halfway) return shortest;

  Digits higher = shortest;
  std::size_t i = n;
  while (i > 0 && higher.digits[i - 1] == '9') higher.digits[--i] = '0';
  if (i == 0) {
    higher.digits.insert(higher.digits.begin(), '1');
    ++higher.exponent;
  } else {
    ++higher.digits[i - 1];
  }
  higher.digits.erase(higher.digits.find_last_not_of('0') + 1);

  // The digits are read back as an integer times a power of ten: for 791480295385742.25 the tie
  // gives 7914802953857423e-1, which is kept only if it parses to the same double.
  const std::string text =
      higher.digits + "e" +
      std::to_string(higher.exponent - static_cast<int>(higher.digits.size()) + 1);
  double back = 0;
  std::from_chars(text.data(), text.data() + text.size(), back);
  return back == magnitude ? higher : shortest;
}

}  // namespace

std::string float_text(double value) {
  std::string text = std::signbit(value) ? "-" : "";
  // Zero has no digits to place; signbit keeps the minus of -0.0.
  if (value == 0) return text + "0";
  const Digits shortest = shortest_digits(std::fabs(value));
  const std::string& digits = shortest.digits;
  // Digits before the decimal point.
  const long point = static_cast<long>(shortest.exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // For 1e-7, the digits are 1 and the point is -6, giving 0.0000001; for 1e3 the point is 4 with
  // one digit, so three zeros are appended; 1.5 splits its digits 15 after the first one.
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
    // The named escapes continue the loop and so skip the unprintable test; other control
    // characters reach that test.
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
      // Printable code points are copied as their original bytes, not re-encoded.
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
    // Float leaves the switch, so the return after it also covers values outside the enumerators.
    case Number::Kind::Float:
      break;
  }
  return "floating point `" + float_text(number.float_value) + "`";
}

}  // namespace quorvane::json
