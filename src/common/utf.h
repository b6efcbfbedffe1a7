#pragma once
// UTF-8 inside the service, NUL-terminated UTF-16 towards Windows.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// U+FFFD, what ill-formed input turns into wherever the text must still be shown or converted.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the scalar value at `pos` and moves `pos` past it. Anything that is not well-formed
// UTF-8 (a stray or missing continuation byte, a cut-off sequence, an overlong form, a surrogate,
// a value past U+10FFFF) gives nothing and moves `pos` one byte on, so decoding resumes at the
// next byte.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a scalar value.
void append_utf8(std::string& out, char32_t c);

bool is_valid_utf8(std::string_view bytes);

// Ill-formed input becomes U+FFFD; the result never holds an unpaired surrogate.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);

#ifdef _WIN32
std::wstring to_wide(std::string_view text);
std::string utf16_to_utf8(std::wstring_view text);
#endif

}  // namespace quorvane
