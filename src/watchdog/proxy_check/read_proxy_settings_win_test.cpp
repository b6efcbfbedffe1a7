/*
 * Runs read_proxy_settings_at against a real key created under HKEY_CURRENT_USER. This checks
 * buffer growth, type filtering and decoding end to end. Each test writes values with put, reads
 * them back through read, and TearDown deletes the whole key tree.
 */
#include "watchdog/proxy_check/read_proxy_settings_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Splits every UTF-16 unit into its low and high byte, so any unit, not only ASCII, can be
// written.
Bytes utf16le(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// A key of its own under HKCU, removed with everything in it afterwards.
class RegistryReads : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes from sharing one key.
    subkey_ = L"Software\\QuorvaneTest\\proxy_settings_" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  // Closes this handle first, then removes the key with all its values.
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
  }

  // An ASSERT inside a void helper returns only from the helper, and the test goes on with a
  // recorded failure.
  void put(const wchar_t* name, DWORD type, const Bytes& data) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  // Its status is ignored, so removing a value that is already gone does not fail.
  void remove(const wchar_t* name) { RegDeleteValueW(key_, name); }
  ProxySettings read() {
    // Opens the key by path through its own handle, separate from key_. On failure it returns
    // default settings so the caller's comparisons still run.
    Result<ProxySettings> settings = read_proxy_settings_at(HKEY_CURRENT_USER, subkey_);
    EXPECT_TRUE(settings.ok());
    return settings ? settings.value() : ProxySettings{};
  }

  std::wstring subkey_;
  HKEY key_ = nullptr;
};

// Every row overwrites the same value name. "01 00 00 00" as big-endian is 0x01000000, so it is
// on. "type 12" lies above REG_QWORD, so read_registry_value drops it.
TEST_F(RegistryReads, ProxyEnableIsOnOnlyForANonZeroFourByteDword) {
  const struct {
    const char* name;
    DWORD type;
    Bytes data;
    bool on;
  } cases[] = {
      {"REG_DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
      {"REG_DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
      {"REG_DWORD_BIG_ENDIAN 00 00 00 01", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 1}, true},
      {"REG_DWORD_BIG_ENDIAN 01 00 00 00", REG_DWORD_BIG_ENDIAN, {1, 0, 0, 0}, true},
      {"REG_SZ \"1\"", REG_SZ, utf16le(std::u16string(u"1\0", 2)), false},
      {"REG_QWORD 1", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"REG_DWORD of 3 bytes", REG_DWORD, {1, 0, 0}, false},
      {"REG_DWORD of 5 bytes", REG_DWORD, {1, 0, 0, 0, 0}, false},
      {"REG_DWORD of 0 bytes", REG_DWORD, {}, false},
      {"type 12", 12, {1, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    put(L"ProxyEnable", c.type, c.data);
    EXPECT_EQ(read().proxy_enable, c.on) << c.name;
  }
  remove(L"ProxyEnable");
  EXPECT_FALSE(read().proxy_enable) << "missing";
}

TEST_F(RegistryReads, TextValuesKeepTheirTextWithoutTrailingZeros) {
  // 3000 units are 6000 bytes, which forces the ERROR_MORE_DATA retry.
  const std::u16string long_text(3000, u'x');  // past the first 2048-byte buffer
  const struct {
    const char* name;
    DWORD type;
    Bytes data;
    std::optional<std::string> text;
  } cases[] = {
      {"REG_SZ with zero", REG_SZ, utf16le(std::u16string(u"127.0.0.1:7890\0", 15)),
       "127.0.0.1:7890"},
      {"REG_SZ without zero", REG_SZ, utf16le(u"127.0.0.1:7890"), "127.0.0.1:7890"},
      {"REG_SZ with two zeros", REG_SZ, utf16le(std::u16string(u"a\0\0", 3)), "a"},
      {"REG_SZ odd size", REG_SZ, {'a', 0, 'b'}, "a"},
      {"REG_SZ one space", REG_SZ, utf16le(std::u16string(u" \0", 2)), " "},
      {"REG_SZ empty", REG_SZ, utf16le(std::u16string(u"\0", 1)), std::nullopt},
      {"REG_SZ long", REG_SZ, utf16le(long_text), std::string(3000, 'x')},
      {"REG_MULTI_SZ two strings", REG_MULTI_SZ,
       utf16le(std::u16string(u"http=127.0.0.1:1\0https=127.0.0.1:2\0\0", 37)),
       "http=127.0.0.1:1\nhttps=127.0.0.1:2"},
      {"REG_EXPAND_SZ unexpanded", REG_EXPAND_SZ, utf16le(std::u16string(u"%USERNAME%:1\0", 13)),
       "%USERNAME%:1"},
      {"REG_BINARY", REG_BINARY, utf16le(u"127.0.0.1:1"), std::nullopt},
      {"REG_DWORD", REG_DWORD, {'a', 0, 0, 0}, std::nullopt},
      {"type 200", 200, utf16le(u"127.0.0.1:1"), std::nullopt},
  };
  // Both names get the same bytes, so both decode paths are checked with one row.
  for (const auto& c : cases) {
    put(L"ProxyServer", c.type, c.data);
    put(L"AutoConfigURL", c.type, c.data);
    const ProxySettings settings = read();
    EXPECT_EQ(settings.proxy_server, c.text) << c.name;
    EXPECT_EQ(settings.auto_config_url, c.text) << c.name;
  }
  remove(L"ProxyServer");
  remove(L"AutoConfigURL");
  // ProxyEnable is never written in this test, so the whole struct must equal its default.
  EXPECT_EQ(read(), ProxySettings{}) << "missing";
}

TEST_F(RegistryReads, AKeyThatCannotBeOpenedIsTheOnlyFailure) {
  const Result<ProxySettings> missing =
      read_proxy_settings_at(HKEY_CURRENT_USER, subkey_ + L"\\absent");
  ASSERT_FALSE(missing.ok());
  // The open's status comes back unchanged, wrapped as OsError.
  EXPECT_EQ(missing.error(), OsError{ERROR_FILE_NOT_FOUND});
  // Uses a made-up SID whose key is not expected to exist under HKEY_USERS.
  EXPECT_FALSE(read_proxy_settings("S-1-5-21-1-1-1-424242").ok());
}

}  // namespace
}  // namespace quorvane
