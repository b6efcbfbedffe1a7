#pragma once
// UTF-8 inside the service, NUL-terminated UTF-16 towards Windows.

#include <string>
#include <string_view>

namespace quorvane {

bool is_valid_utf8(std::string_view bytes);

// Ill-formed input becomes U+FFFD; the result never holds an unpaired surrogate.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

#ifdef _WIN32
std::wstring to_wide(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);
#endif

}  // namespace quorvane
