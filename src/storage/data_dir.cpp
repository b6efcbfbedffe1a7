#include "storage/data_dir.h"

namespace quorvane {
namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

bool is_valid_utf16(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_low_surrogate(text[i])) return false;
    if (is_high_surrogate(text[i])) {
      if (i + 1 == text.size() || !is_low_surrogate(text[i + 1])) return false;
      ++i;
    }
  }
  return true;
}

// "C:" names the current folder of drive C, so a child is appended without a separator.
bool is_bare_drive(std::u16string_view path) {
  return path.size() == 2 && is_ascii_letter(path[0]) && path[1] == u':';
}

}  // namespace

std::optional<std::u16string> data_dir_for(std::u16string_view program_data) {
  if (program_data.empty() || !is_valid_utf16(program_data)) return std::nullopt;
  std::u16string path(program_data);
  if (!is_separator(path.back()) && !is_bare_drive(path)) path += u'\\';
  path += DATA_DIR_NAME;
  return path;
}

std::vector<std::size_t> ancestor_lengths(std::u16string_view path) {
  std::vector<std::size_t> lengths;
  for (std::size_t i = 1; i < path.size(); ++i) {
    // A run of separators ends one name; a leading run ("\\server") ends none.
    if (is_separator(path[i]) && !is_separator(path[i - 1])) lengths.push_back(i);
  }
  return lengths;
}

}  // namespace quorvane
