#pragma once
// A JSON number as the reader classifies it: non-negative integers that fit 64 bits, negative
// integers that fit 64 bits, and everything else (fractions, exponents, larger integers, -0) as a
// double.

#include <cstdint>

namespace quorvane::json {

struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;

  static Number of_unsigned(std::uint64_t v) { return {Kind::Unsigned, v, 0, 0}; }
  static Number of_signed(std::int64_t v) { return {Kind::Signed, 0, v, 0}; }
  static Number of_float(double v) { return {Kind::Float, 0, 0, v}; }
};

}  // namespace quorvane::json
