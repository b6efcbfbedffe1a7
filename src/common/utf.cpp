/*
 * Converts between UTF-8 and UTF-16 and checks UTF-8. decode_utf8 is the single decoder:
 * is_valid_utf8 stops at its first nullopt, and utf8_to_utf16 turns each nullopt into U+FFFD. The
 * UTF-16 direction goes through utf16_units_to_utf8, a template so char16_t and wchar_t input
 * share one path, and it encodes with append_utf8.
 */
#include "common/utf.h"

#include <cstdint>

namespace quorvane {
namespace {

template <class Char>
std::string utf16_units_to_utf8(const Char* units, std::size_t count) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = static_cast<std::uint16_t>(units[i]);
    // A high surrogate followed by a low one is one code point: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char32_t low = static_cast<std::uint16_t>(units[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone low surrogate, or a high one at the end or without a low after it, becomes U+FFFD.
    append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? kReplacementCharacter : unit);
  }
  return out;
}

}  // namespace

std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // pos must be below text.size(), since the lead byte is read without a check.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // The lead byte's top bits pick the length and its remaining bits start the value; continuation
  // bytes and 0xF8 and above leave length at 0.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  }
  // A bad lead byte or too few bytes left skips only this one byte.
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // An overlong form falls below the minimum for its length, e.g. C0 AF decodes to 0x2F, which is
  // below 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return value;
}

// c must be a scalar value no greater than 0x10FFFF, as the range is not checked here.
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

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (!decode_utf8(bytes, pos)) return false;
  }
  return true;
}

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_utf8(text, pos).value_or(kReplacementCharacter);
    // Above the BMP a surrogate pair is written: 0x1F600 - 0x10000 = 0xF600 gives D800 + 0x3D and
    // DC00 + 0x200.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  return utf16_units_to_utf8(text.data(), text.size());
}

#ifdef _WIN32
std::wstring to_wide(std::string_view text) {
  const std::u16string wide = utf8_to_utf16(text);
  // Each char16_t is widened into one wchar_t unit.
  return std::wstring(wide.begin(), wide.end());
}

std::string utf16_to_utf8(std::wstring_view text) {
  return utf16_units_to_utf8(text.data(), text.size());
}
#endif

}  // namespace quorvane
