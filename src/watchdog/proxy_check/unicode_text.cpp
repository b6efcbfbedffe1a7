#include "watchdog/proxy_check/unicode_text.h"

#include <algorithm>

#include "watchdog/proxy_check/unicode_tables.h"

namespace quorvane {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
  auto run =
      std::upper_bound(runs.begin(), runs.end(), c,
                       [](char32_t v, const unicode_tables::LowerRun& r) { return v < r.first; });
  if (run != runs.begin()) {
    --run;
    const char32_t offset = c - run->first;
    if (offset % run->stride == 0 && offset / run->stride < run->count) {
      append_utf8(out, static_cast<char32_t>(static_cast<std::int64_t>(c) + run->delta));
      return;
    }
  }
  append_utf8(out, c);
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  }
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    value = (value << 6) | (byte(pos + i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += length;
  return value;
}

bool is_white_space(char32_t code_point) {
  const auto table = unicode_tables::white_space();
  return std::binary_search(table.begin(), table.end(), code_point);
}

std::string to_lower_full(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) append_lower(out, next_code_point(text, pos));
  return out;
}

std::string_view trim_white_space(std::string_view text) {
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
