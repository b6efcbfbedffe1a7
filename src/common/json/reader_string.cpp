// Strings: the ones a caller reads are decoded and must be valid UTF-8 without unpaired
// surrogates; the ones that are skipped only need to be well-formed JSON (their bytes and the
// code points of their \u escapes are not looked at).

#include "common/json/reader.h"
#include "common/utf.h"

namespace quorvane::json {
namespace {

// Bytes that end a run of plain string content.
bool needs_attention(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

int hex_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

bool is_high_surrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool Reader::parse_string(std::string& out) {
  out.clear();
  std::size_t run_start = index_;
  for (;;) {
    while (index_ < text_.size() && !needs_attention(static_cast<unsigned char>(text_[index_])))
      ++index_;
    if (index_ == text_.size()) return fail_at_cursor(Syntax::EofWhileParsingString);
    const auto byte = static_cast<unsigned char>(text_[index_]);
    out.append(text_.substr(run_start, index_ - run_start));
    ++index_;
    if (byte == '"') {
      // The whole decoded text is checked at once, so a bad byte is reported after the string.
      if (!is_valid_utf8(out)) return fail_at_cursor(Syntax::InvalidUnicodeCodePoint);
      return true;
    }
    if (byte != '\\') return fail_at_cursor(Syntax::ControlCharacterWhileParsingString);
    if (!parse_escape(out)) return false;
    run_start = index_;
  }
}

bool Reader::parse_escape(std::string& out) {
  const auto escaped = next();
  if (!escaped) return fail_at_cursor(Syntax::EofWhileParsingString);
  switch (*escaped) {
    case '"':
      out += '"';
      return true;
    case '\\':
      out += '\\';
      return true;
    case '/':
      out += '/';
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return fail_at_cursor(Syntax::InvalidEscape);
  }

  std::uint16_t unit = 0;
  if (!decode_hex_escape(unit)) return false;
  if (is_low_surrogate(unit)) return fail_at_cursor(Syntax::LoneLeadingSurrogateInHexEscape);
  if (!is_high_surrogate(unit)) {
    append_utf8(out, unit);
    return true;
  }
  // A high surrogate must be followed at once by the escape of a low one.
  for (const unsigned char expected : {'\\', 'u'}) {
    const auto byte = peek();
    if (!byte) return fail_at_cursor(Syntax::EofWhileParsingString);
    eat();
    if (*byte != expected) return fail_at_cursor(Syntax::UnexpectedEndOfHexEscape);
  }
  std::uint16_t low = 0;
  if (!decode_hex_escape(low)) return false;
  if (!is_low_surrogate(low)) return fail_at_cursor(Syntax::LoneLeadingSurrogateInHexEscape);
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                       (static_cast<std::uint32_t>(low) - 0xDC00));
  return true;
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return fail_at_cursor(Syntax::EofWhileParsingString);
  }
  std::uint16_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(static_cast<unsigned char>(text_[index_]));
    ++index_;
    if (digit < 0) return fail_at_cursor(Syntax::InvalidEscape);
    value = static_cast<std::uint16_t>((value << 4) | digit);
  }
  out = value;
  return true;
}

bool Reader::skip_string() {
  for (;;) {
    while (index_ < text_.size() && !needs_attention(static_cast<unsigned char>(text_[index_])))
      ++index_;
    if (index_ == text_.size()) return fail_at_cursor(Syntax::EofWhileParsingString);
    const auto byte = static_cast<unsigned char>(text_[index_]);
    if (byte == '"') {
      ++index_;
      return true;
    }
    // A control character is reported at its own offset here, not after it.
    if (byte != '\\') return fail_at_cursor(Syntax::ControlCharacterWhileParsingString);
    ++index_;
    if (!skip_escape()) return false;
  }
}

bool Reader::skip_escape() {
  const auto escaped = next();
  if (!escaped) return fail_at_cursor(Syntax::EofWhileParsingString);
  switch (*escaped) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u': {
      std::uint16_t ignored = 0;
      return decode_hex_escape(ignored);
    }
    default:
      return fail_at_cursor(Syntax::InvalidEscape);
  }
}

}  // namespace quorvane::json
