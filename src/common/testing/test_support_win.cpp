/*
 * Windows helpers for tests: reading a whole file while other handles may write, rename or delete
 * it, and getting the current process user's SID as text. Handles are held in UniqueHandle, so
 * they close on every return path.
 */
#include "common/testing/test_support_win.h"

#include <windows.h>

#include <sddl.h>

#include <cstdint>
#include <vector>

#include "common/unique_handle_win.h"
#include "common/utf.h"

namespace quorvane::testing {

std::optional<std::string> read_whole_file(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  // Reads in 64 KiB chunks until ReadFile fails or reports zero bytes at end of file; a failure
  // midway returns what was read so far.
  while (ReadFile(file.get(), chunk, sizeof chunk, &read, nullptr) && read > 0) {
    bytes.append(chunk, read);
  }
  return bytes;
}

std::string own_sid() {
  HANDLE token = nullptr;
  // An empty string means the token could not be opened.
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  const UniqueHandle owned(token);
  // 8-byte units keep the TOKEN_USER at the buffer's start suitably aligned.
  std::vector<std::uint64_t> buffer(256);
  DWORD length = 0;
  // The size is given in bytes, 256 × 8 = 2048; a TOKEN_USER that does not fit makes the call fail
  // and the result empty.
  if (!GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size() * 8),
                           &length)) {
    return {};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  // The UTF-16 SID text is converted first, then its system-allocated buffer is freed with
  // LocalFree.
  std::string sid = utf16_to_utf8(std::wstring_view(text));
  LocalFree(text);
  return sid;
}

}  // namespace quorvane::testing
