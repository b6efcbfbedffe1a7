#pragma once
// Unicode data the host and address parsers need: the White_Space property and the full
// lower-case mapping. The tables live in unicode_tables.cpp, written by gen_unicode_tables.py.

#include <cstdint>
#include <span>

namespace quorvane::unicode_tables {

// Code points first, first + stride, ... (count of them) lower-case to themselves plus delta.
struct LowerRun {
  char32_t first;
  std::uint16_t count;
  std::uint8_t stride;
  std::int32_t delta;
};

// A code point whose lower case is several code points (U+0130 gives i and a combining dot).
struct SpecialLower {
  char32_t code_point;
  std::uint8_t length;
  char32_t lower[3];
};

// Sorted ascending, disjoint.
std::span<const char32_t> white_space();
std::span<const LowerRun> lower_runs();
std::span<const SpecialLower> special_lower();

}  // namespace quorvane::unicode_tables
