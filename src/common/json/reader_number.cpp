// Numbers. An integer is kept exact while it fits 64 bits; anything else becomes a double built
// from a 64-bit significand (later digits are dropped) and a power of ten. The reported offsets
// and the accepted forms, down to the corner cases, are part of the control API's replies, so
// the order of the checks below matters.

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/json/pow10.h"
#include "common/json/reader.h"

namespace quorvane::json {
namespace {

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Would value * 10 + digit exceed limit?
template <class T>
bool overflows(T value, T digit, T limit) {
  return value >= limit / 10 && (value > limit / 10 || digit > limit % 10);
}

// Exponent bookkeeping wraps instead of overflowing: only an input of gigabytes of digits gets
// there.
std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t saturating(std::int64_t value) {
  if (value > std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  if (value < std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace

bool Reader::parse_number(bool positive, Number& out) {
  const auto first = next();
  if (!first) return fail_at_cursor(Syntax::EofWhileParsingValue);
  if (*first == '0') {
    // Only one leading zero.
    if (is_digit(peek_or_null())) return fail_at_peek(Syntax::InvalidNumber);
    return parse_number_tail(positive, 0, out);
  }
  if (!is_digit(*first)) return fail_at_cursor(Syntax::InvalidNumber);

  std::uint64_t significand = *first - '0';
  for (;;) {
    const unsigned char byte = peek_or_null();
    if (!is_digit(byte)) return parse_number_tail(positive, significand, out);
    const std::uint64_t digit = byte - '0';
    if (overflows<std::uint64_t>(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
      double value = 0;
      if (!parse_long_integer(positive, significand, value)) return false;
      out = Number::of_float(value);
      return true;
    }
    eat();
    significand = significand * 10 + digit;
  }
}

bool Reader::parse_number_tail(bool positive, std::uint64_t significand, Number& out) {
  double value = 0;
  switch (peek_or_null()) {
    case '.':
      if (!parse_decimal(positive, significand, 0, value)) return false;
      out = Number::of_float(value);
      return true;
    case 'e':
    case 'E':
      if (!parse_exponent(positive, significand, 0, value)) return false;
      out = Number::of_float(value);
      return true;
    default:
      break;
  }
  if (positive) {
    out = Number::of_unsigned(significand);
    return true;
  }
  // -0 and negatives beyond the 64-bit range become doubles.
  const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
  out = negated >= 0 ? Number::of_float(-static_cast<double>(significand))
                     : Number::of_signed(negated);
  return true;
}

bool Reader::parse_long_integer(bool positive, std::uint64_t significand, double& out) {
  std::int32_t exponent = 0;
  for (;;) {
    switch (peek_or_null()) {
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        eat();
        exponent = wrapping_add(exponent, 1);
        break;
      case '.':
        return parse_decimal(positive, significand, exponent, out);
      case 'e':
      case 'E':
        return parse_exponent(positive, significand, exponent, out);
      default:
        return f64_from_parts(positive, significand, exponent, out);
    }
  }
}

bool Reader::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent,
                           double& out) {
  eat();  // '.'
  while (is_digit(peek_or_null())) {
    const std::uint64_t digit = peek_or_null() - '0';
    if (overflows<std::uint64_t>(significand, digit, std::numeric_limits<std::uint64_t>::max()))
      return parse_decimal_overflow(positive, significand, exponent, out);
    eat();
    significand = significand * 10 + digit;
    exponent = wrapping_add(exponent, -1);
  }
  // "No digit after the point" is judged by the exponent as a whole, so an integer that already
  // overflowed into it ("18446744073709551616.") passes.
  if (exponent == 0) {
    return fail_at_peek(peek() ? Syntax::InvalidNumber : Syntax::EofWhileParsingValue);
  }
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return parse_exponent(positive, significand, exponent, out);
  return f64_from_parts(positive, significand, exponent, out);
}

bool Reader::parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent,
                                    double& out) {
  while (is_digit(peek_or_null())) eat();
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return parse_exponent(positive, significand, exponent, out);
  return f64_from_parts(positive, significand, exponent, out);
}

bool Reader::parse_exponent(bool positive, std::uint64_t significand,
                            std::int32_t starting_exponent, double& out) {
  eat();  // 'e' or 'E'
  bool positive_exponent = true;
  if (peek_or_null() == '+') {
    eat();
  } else if (peek_or_null() == '-') {
    eat();
    positive_exponent = false;
  }
  const auto first = next();
  if (!first) return fail_at_cursor(Syntax::EofWhileParsingValue);
  if (!is_digit(*first)) return fail_at_cursor(Syntax::InvalidNumber);

  std::int32_t exponent = *first - '0';
  while (is_digit(peek_or_null())) {
    const std::int32_t digit = peek_or_null() - '0';
    eat();
    if (overflows<std::int32_t>(exponent, digit, std::numeric_limits<std::int32_t>::max()))
      return parse_exponent_overflow(positive, significand == 0, positive_exponent, out);
    exponent = exponent * 10 + digit;
  }
  const std::int32_t final_exponent = positive_exponent
                                          ? saturating(std::int64_t{starting_exponent} + exponent)
                                          : saturating(std::int64_t{starting_exponent} - exponent);
  return f64_from_parts(positive, significand, final_exponent, out);
}

bool Reader::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exponent,
                                     double& out) {
  // Out of range rather than infinity; a huge negative exponent is simply zero.
  if (!zero_significand && positive_exponent) return fail_at_cursor(Syntax::NumberOutOfRange);
  while (is_digit(peek_or_null())) eat();
  out = positive ? 0.0 : -0.0;
  return true;
}

// Scales by powers of ten from a table, one multiplication or division where it can; very small
// results are reached by dividing by 1e308 first. Not always correctly rounded, and that is what
// the replies show, so it stays this way.
bool Reader::f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent,
                            double& out) {
  double value = static_cast<double>(significand);
  for (;;) {
    const std::int64_t magnitude = exponent < 0 ? -std::int64_t{exponent} : exponent;
    if (magnitude < static_cast<std::int64_t>(kPow10.size())) {
      if (exponent >= 0) {
        value *= kPow10[static_cast<std::size_t>(magnitude)];
        if (std::isinf(value)) return fail_at_cursor(Syntax::NumberOutOfRange);
      } else {
        value /= kPow10[static_cast<std::size_t>(magnitude)];
      }
      break;
    }
    if (value == 0.0) break;
    if (exponent >= 0) return fail_at_cursor(Syntax::NumberOutOfRange);
    value /= 1e308;
    exponent += 308;
  }
  out = positive ? value : -value;
  return true;
}

// Skipped numbers are only checked for their form; their size does not matter.
bool Reader::skip_number() {
  const unsigned char first = next().value_or(0);
  if (first == '0') {
    if (is_digit(peek_or_null())) return fail_at_peek(Syntax::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek_or_null())) eat();
  } else {
    return fail_at_cursor(Syntax::InvalidNumber);
  }
  const unsigned char byte = peek_or_null();
  if (byte == '.') return skip_decimal();
  if (byte == 'e' || byte == 'E') return skip_exponent();
  return true;
}

bool Reader::skip_decimal() {
  eat();  // '.'
  bool any_digit = false;
  while (is_digit(peek_or_null())) {
    eat();
    any_digit = true;
  }
  if (!any_digit) return fail_at_peek(Syntax::InvalidNumber);
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return skip_exponent();
  return true;
}

bool Reader::skip_exponent() {
  eat();  // 'e' or 'E'
  if (peek_or_null() == '+' || peek_or_null() == '-') eat();
  if (!is_digit(next().value_or(0))) return fail_at_cursor(Syntax::InvalidNumber);
  while (is_digit(peek_or_null())) eat();
  return true;
}

}  // namespace quorvane::json
