// reg-write: registry values of any type and size, for tests and shell scripts.
//
//   reg-write set    KEY NAME TYPE DATA   create KEY if missing, write the value
//   reg-write delete KEY NAME             delete the value (a missing one counts as deleted)
//   reg-write get    KEY NAME             print "TYPE HEX" (type number, data bytes in hex)
//
//   KEY   HKCU\path, HKLM\path or HKU\path (also HKEY_CURRENT_USER\..., HKEY_LOCAL_MACHINE\...,
//         HKEY_USERS\...)
//   NAME  the value name; an empty argument names the key's default value
//   TYPE  a number, any, also above 11, or one of REG_NONE REG_SZ REG_EXPAND_SZ REG_BINARY
//         REG_DWORD REG_DWORD_BIG_ENDIAN REG_MULTI_SZ REG_QWORD
//   DATA  hex:0100000A     the bytes as written, any count, odd counts too ("hex:" is none)
//         text:abc         UTF-16LE without a terminating zero
//         textz:abc        UTF-16LE with one terminating zero
//         multi:a|b        each text zero-terminated, then one more zero (REG_MULTI_SZ layout)
//         dword:N          N (decimal) as four little-endian bytes
//
// Exit status: 0 on success, 87 for bad arguments, otherwise the Windows error code.
//
// For example a three-byte REG_DWORD, which `reg add` cannot make:
//   wine reg-write.exe set 'HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings' \
//        ProxyEnable REG_DWORD hex:010000

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

struct KeyPath {
  HKEY root;
  std::wstring subkey;
};

std::optional<KeyPath> parse_key(std::wstring_view text) {
  const struct {
    std::wstring_view name;
    HKEY root;
  } roots[] = {{L"HKCU", HKEY_CURRENT_USER},  {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
               {L"HKLM", HKEY_LOCAL_MACHINE}, {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
               {L"HKU", HKEY_USERS},          {L"HKEY_USERS", HKEY_USERS}};
  const std::size_t slash = text.find(L'\\');
  const std::wstring_view root = text.substr(0, slash);
  for (const auto& candidate : roots) {
    if (root == candidate.name) {
      return KeyPath{candidate.root,
                     std::wstring(slash == std::wstring_view::npos ? L"" : text.substr(slash + 1))};
    }
  }
  return std::nullopt;
}

std::optional<DWORD> parse_type(std::wstring_view text) {
  const struct {
    std::wstring_view name;
    DWORD type;
  } types[] = {{L"REG_NONE", REG_NONE},           {L"REG_SZ", REG_SZ},
               {L"REG_EXPAND_SZ", REG_EXPAND_SZ}, {L"REG_BINARY", REG_BINARY},
               {L"REG_DWORD", REG_DWORD},         {L"REG_DWORD_BIG_ENDIAN", REG_DWORD_BIG_ENDIAN},
               {L"REG_MULTI_SZ", REG_MULTI_SZ},   {L"REG_QWORD", REG_QWORD}};
  for (const auto& candidate : types) {
    if (text == candidate.name) return candidate.type;
  }
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t number = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') return std::nullopt;
    number = number * 10 + (c - L'0');
  }
  if (number > 0xFFFFFFFF) return std::nullopt;
  return static_cast<DWORD>(number);
}

void append_utf16(Bytes& out, std::wstring_view text) {
  for (const wchar_t unit : text) {
    out.push_back(static_cast<BYTE>(unit & 0xFF));
    out.push_back(static_cast<BYTE>((unit >> 8) & 0xFF));
  }
}

int hex_digit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

std::optional<Bytes> parse_data(std::wstring_view text) {
  Bytes bytes;
  if (text.starts_with(L"hex:")) {
    text.remove_prefix(4);
    if (text.size() % 2 != 0) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); i += 2) {
      const int high = hex_digit(text[i]);
      const int low = hex_digit(text[i + 1]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
  } else if (text.starts_with(L"textz:")) {
    append_utf16(bytes, text.substr(6));
    append_utf16(bytes, std::wstring_view(L"\0", 1));
  } else if (text.starts_with(L"text:")) {
    append_utf16(bytes, text.substr(5));
  } else if (text.starts_with(L"multi:")) {
    text.remove_prefix(6);
    for (std::size_t start = 0;;) {
      const std::size_t bar = text.find(L'|', start);
      append_utf16(bytes, text.substr(start, bar - start));
      append_utf16(bytes, std::wstring_view(L"\0", 1));
      if (bar == std::wstring_view::npos) break;
      start = bar + 1;
    }
    append_utf16(bytes, std::wstring_view(L"\0", 1));
  } else if (text.starts_with(L"dword:")) {
    const std::wstring digits(text.substr(6));
    wchar_t* end = nullptr;
    const unsigned long long value = wcstoull(digits.c_str(), &end, 10);
    if (digits.empty() || *end != L'\0' || value > 0xFFFFFFFF) return std::nullopt;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>((value >> (8 * i)) & 0xFF));
  } else {
    return std::nullopt;
  }
  return bytes;
}

LSTATUS set_value(const KeyPath& path, const wchar_t* name, DWORD type, const Bytes& data) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(path.root, path.subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, name, 0, type, data.empty() ? nullptr : data.data(),
                          static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return status;
}

LSTATUS delete_value(const KeyPath& path, const wchar_t* name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(path.root, path.subkey.c_str(), 0, KEY_SET_VALUE, &key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  status = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

LSTATUS print_value(const KeyPath& path, const wchar_t* name) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExW(path.root, path.subkey.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return status;
  Bytes data(2048);
  DWORD type = 0;
  DWORD size = 0;
  do {
    size = static_cast<DWORD>(data.size());
    status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
    if (status == ERROR_MORE_DATA) data.resize(size);
  } while (status == ERROR_MORE_DATA);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return status;
  std::printf("%lu ", static_cast<unsigned long>(type));
  for (DWORD i = 0; i < size; ++i) std::printf("%02x", data[i]);
  std::printf("\n");
  return ERROR_SUCCESS;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return ERROR_INVALID_PARAMETER;
  const std::wstring_view command = argv[1];
  const std::optional<KeyPath> key = parse_key(argv[2]);
  if (!key) return ERROR_INVALID_PARAMETER;
  const wchar_t* name = argv[3];
  if (command == L"set" && argc == 6) {
    const std::optional<DWORD> type = parse_type(argv[4]);
    const std::optional<Bytes> data = parse_data(argv[5]);
    if (!type || !data) return ERROR_INVALID_PARAMETER;
    return static_cast<int>(set_value(*key, name, *type, *data));
  }
  if (command == L"delete" && argc == 4) return static_cast<int>(delete_value(*key, name));
  if (command == L"get" && argc == 4) return static_cast<int>(print_value(*key, name));
  return ERROR_INVALID_PARAMETER;
}
