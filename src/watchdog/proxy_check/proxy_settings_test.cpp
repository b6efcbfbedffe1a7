/*
 * Table-driven tests of the pure decoders on hand-built RegistryValue bytes, with no registry
 * access. Each row carries a name that is streamed into the failure message, so a failing row
 * reports which case broke.
 */
#include "watchdog/proxy_check/proxy_settings.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Wraps the value in an optional so that rows can sit beside std::nullopt rows for a missing
// value.
std::optional<RegistryValue> value(RegType type, std::vector<std::uint8_t> data) {
  return RegistryValue{static_cast<std::uint32_t>(type), std::move(data)};
}

// UTF-16LE bytes of an ASCII text.
std::vector<std::uint8_t> utf16le(std::string_view text) {
  // Each ASCII character becomes its byte followed by a zero high byte, which is correct UTF-16LE
  // only for ASCII input.
  std::vector<std::uint8_t> bytes;
  for (const char c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

// The "dword high byte" row {0,0,0,0x80} reads as 0x80000000 little-endian, which proves that all
// four bytes count. The 3-, 5- and 0-byte rows hit the exact-size check.
TEST(DecodeProxyEnable, OnOnlyForANonZeroFourByteDword) {
  const struct {
    const char* name;
    std::optional<RegistryValue> raw;
    bool on;
  } cases[] = {
      {"dword 1", value(RegType::kDword, {1, 0, 0, 0}), true},
      {"dword 0", value(RegType::kDword, {0, 0, 0, 0}), false},
      {"dword high byte", value(RegType::kDword, {0, 0, 0, 0x80}), true},
      {"big-endian 00 00 00 01", value(RegType::kDwordBigEndian, {0, 0, 0, 1}), true},
      {"big-endian 0", value(RegType::kDwordBigEndian, {0, 0, 0, 0}), false},
      {"dword of 3 bytes", value(RegType::kDword, {1, 0, 0}), false},
      {"dword of 5 bytes", value(RegType::kDword, {1, 0, 0, 0, 0}), false},
      {"dword of 0 bytes", value(RegType::kDword, {}), false},
      {"qword 1", value(RegType::kQword, {1, 0, 0, 0, 0, 0, 0, 0}), false},
      {"qword of 4 bytes", value(RegType::kQword, {1, 0, 0, 0}), false},
      {"string \"1\"", value(RegType::kString, utf16le("1\0")), false},
      {"binary 01000000", value(RegType::kBinary, {1, 0, 0, 0}), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_proxy_enable(c.raw), c.on) << c.name;
}

// Rows whose text has embedded NULs use the s suffix. A plain literal converted to string_view
// stops at its first NUL, which would lose the zeros under test.
TEST(DecodeRegistryText, KeepsTheTextOfTheStringTypesOnly) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::optional<RegistryValue> raw;
    std::optional<std::string> text;
  } cases[] = {
      {"sz with zero", value(RegType::kString, utf16le("127.0.0.1:7890\0"s)), "127.0.0.1:7890"},
      {"sz without zero", value(RegType::kString, utf16le("127.0.0.1:7890")), "127.0.0.1:7890"},
      {"sz with three zeros", value(RegType::kString, utf16le("a\0\0\0"s)), "a"},
      {"sz with inner zero", value(RegType::kString, utf16le("a\0b\0"s)), "a\0b"s},
      {"sz of one space", value(RegType::kString, utf16le(" \0"s)), " "},
      {"sz empty", value(RegType::kString, utf16le("\0"s)), std::nullopt},
      {"sz no bytes", value(RegType::kString, {}), std::nullopt},
      {"sz odd byte dropped", value(RegType::kString, {'a', 0, 'b'}), "a"},
      {"multi two strings", value(RegType::kMultiString, utf16le("a:1\0b:2\0\0"s)), "a:1\nb:2"},
      {"multi empty inner", value(RegType::kMultiString, utf16le("a\0\0b\0\0"s)), "a\n\nb"},
      {"expand left unexpanded", value(RegType::kExpandString, utf16le("%HOST%:1\0"s)), "%HOST%:1"},
      {"non-ascii", value(RegType::kString, {0x2A, 0x21, 0, 0}), "\xE2\x84\xAA"},
      {"surrogate pair", value(RegType::kString, {0x00, 0xD8, 0x00, 0xDC}), "\xF0\x90\x80\x80"},
      {"unpaired surrogate", value(RegType::kString, {0x01, 0xD8, 'a', 0}),
       "\xEF\xBF\xBD"
       "a"},
      {"dword", value(RegType::kDword, {'a', 0, 0, 0}), std::nullopt},
      {"binary", value(RegType::kBinary, utf16le("a")), std::nullopt},
      {"missing", std::nullopt, std::nullopt},
  };
  // Comparing optionals also checks absence: a row expecting nullopt fails if any text comes back.
  for (const auto& c : cases) EXPECT_EQ(decode_registry_text(c.raw), c.text) << c.name;
}

// Uses a SID-shaped text only to show the single backslash join.
TEST(InternetSettingsSubkey, JoinsTheSidAndTheKeyWithOneBackslash) {
  EXPECT_EQ(internet_settings_subkey("S-1-5-21-0-0-0-1000"),
            "S-1-5-21-0-0-0-1000\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings");
  // 59 counts each escaped backslash as one character: 55 letters and spaces plus four separators.
  EXPECT_EQ(INTERNET_SETTINGS_KEY.size(), 59u);
}

}  // namespace
}  // namespace quorvane
