/*
 * Gets the system text for a Windows error code from FormatMessageW, lets it allocate the buffer,
 * trims trailing white space and returns the text as UTF-8.
 */
#include <windows.h>

#include "common/result.h"
#include "common/utf.h"

namespace quorvane {

std::string system_message(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD length =
      FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // When the system has no text for the code, a fallback message naming the code is returned.
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(code);
  std::wstring text(buffer, length);
  // Freed with LocalFree, as FORMAT_MESSAGE_ALLOCATE_BUFFER requires; `text` already holds its own
  // copy.
  LocalFree(buffer);
  while (!text.empty() && iswspace(text.back())) text.pop_back();
  return utf16_to_utf8(text);
}

}  // namespace quorvane
