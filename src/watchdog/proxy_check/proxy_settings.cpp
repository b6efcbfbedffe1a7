/*
 * Turns raw registry value bytes into proxy settings fields. A four-byte DWORD in either byte
 * order becomes the on/off flag, and UTF-16LE string data becomes UTF-8 text with trailing NULs
 * dropped. It also builds the per-user key path below HKEY_USERS.
 */
#include "watchdog/proxy_check/proxy_settings.h"

#include "common/utf.h"

namespace quorvane {
namespace {

bool has_type(const RegistryValue& value, RegType type) {
  return value.type == static_cast<std::uint32_t>(type);
}

// Folds the four bytes most significant first: big-endian reads indexes 0..3 and little-endian
// reads 3..0. So {1,0,0,0} gives 1 as little-endian and 0x01000000 as big-endian. The caller must
// supply at least four bytes.
std::uint32_t read_u32(const std::vector<std::uint8_t>& bytes, bool big_endian) {
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t byte = bytes[big_endian ? i : 3 - i];
    number = (number << 8) | byte;
  }
  return number;
}

}  // namespace

std::string internet_settings_subkey(std::string_view sid) {
  std::string path(sid);
  path += '\\';
  path += INTERNET_SETTINGS_KEY;
  return path;
}

bool decode_proxy_enable(const std::optional<RegistryValue>& value) {
  // The exact-size check is what keeps read_u32 inside the buffer.
  if (!value || value->data.size() != 4) return false;
  if (has_type(*value, RegType::kDword)) return read_u32(value->data, false) != 0;
  if (has_type(*value, RegType::kDwordBigEndian)) return read_u32(value->data, true) != 0;
  return false;
}

std::optional<std::string> decode_registry_text(const std::optional<RegistryValue>& value) {
  if (!value) return std::nullopt;
  const bool multi = has_type(*value, RegType::kMultiString);
  if (!multi && !has_type(*value, RegType::kString) && !has_type(*value, RegType::kExpandString)) {
    return std::nullopt;
  }
  std::u16string units;
  units.reserve(value->data.size() / 2);
  // Pairs bytes low byte first. The i + 1 < size bound drops an odd last byte, so {'a',0,'b'}
  // yields only "a".
  for (std::size_t i = 0; i + 1 < value->data.size(); i += 2) {
    units += static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
  }
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // Trailing NULs are stripped before inner NULs become line feeds, so the REG_MULTI_SZ terminator
  // adds no line feeds: a\0\0b\0\0 becomes a\n\nb.
  if (multi) {
    for (char16_t& unit : units) {
      if (unit == u'\0') unit = u'\n';
    }
  }
  // An all-NUL or zero-byte value ends up here as empty and counts as absent.
  if (units.empty()) return std::nullopt;
  return utf16_to_utf8(units);
}

}  // namespace quorvane
