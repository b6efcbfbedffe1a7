/*
 * UTF-8 text helpers built on decode_utf8 and the generated Unicode tables. Every walk goes one
 * code point at a time through next_code_point, so ill-formed bytes act as U+FFFD. Lowercasing
 * looks up the multi-code-point table before the run table, and the white-space test is a binary
 * search of a sorted list.
 */
#include "watchdog/proxy_check/unicode_text.h"

#include <algorithm>

#include "common/utf.h"
#include "watchdog/proxy_check/unicode_tables.h"

namespace quorvane {
namespace {

// Special entries come first because their lower case is more than one code point, which no run
// can express.
void append_lower(std::string& out, char32_t c) {
  const auto specials = unicode_tables::special_lower();
  const auto special = std::lower_bound(
      specials.begin(), specials.end(), c,
      [](const unicode_tables::SpecialLower& s, char32_t v) { return s.code_point < v; });
  if (special != specials.end() && special->code_point == c) {
    for (std::uint8_t i = 0; i < special->length; ++i) append_utf8(out, special->lower[i]);
    return;
  }
  // The last run that starts at or before c is the only one that can hold it.
  const auto runs = unicode_tables::lower_runs();
  // upper_bound finds the first run starting after c, and the step back gives the only candidate.
  // For a run with first 0x100, stride 2 and count 3, offsets 0, 2 and 4 map. 0x101 (offset 1) and
  // 0x106 (6/2 = 3, not below 3) are copied unchanged.
  auto run =
      std::upper_bound(runs.begin(), runs.end(), c,
                       [](char32_t v, const unicode_tables::LowerRun& r) { return v < r.first; });
  if (run != runs.begin()) {
    --run;
    const char32_t offset = c - run->first;
    if (offset % run->stride == 0 && offset / run->stride < run->count) {
      // The 64-bit sum keeps a negative delta from wrapping in unsigned char32_t arithmetic.
      append_utf8(out, static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta));
      return;
    }
  }
  append_utf8(out, c);
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  return decode_utf8(text, pos).value_or(kReplacementCharacter);
}

bool is_white_space(char32_t code_point) {
  const auto table = unicode_tables::white_space();
  return std::binary_search(table.begin(), table.end(), code_point);
}

std::string to_lower_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The reserve is only a guess, since output can be longer: U+0130 takes two bytes and its lower
  // case three.
  for (std::size_t pos = 0; pos < text.size();) append_lower(out, next_code_point(text, pos));
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  // begin starts past the end and end at zero, so text with no non-white code point leaves begin
  // >= end and yields an empty view.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_white_space(next_code_point(text, pos))) {
      begin = std::min(begin, start);
      end = pos;
    }
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view{};
}

}  // namespace quorvane
