/*
 * Holds the reader's byte cursor, its failure record and the skipping of whole values. A failure
 * is either a syntax fault with a byte offset, or a meaning fault stored without one until
 * fix_position places it at the cursor; error_text turns the offset into a line and column. Every
 * failing method returns false, so callers can return its result directly. skip_value walks nested
 * brackets without recursion and only notes where the depth limit is crossed, which finish reports
 * after its check for trailing characters.
 */
#include "common/json/reader.h"

#include <algorithm>
#include <utility>

#include "common/json/describe.h"

namespace quorvane::json {

// The return after the switch covers values outside the enumerators.
std::string_view message_of(Syntax syntax) {
  switch (syntax) {
    case Syntax::EofWhileParsingList:
      return "EOF while parsing a list";
    case Syntax::EofWhileParsingObject:
      return "EOF while parsing an object";
    case Syntax::EofWhileParsingString:
      return "EOF while parsing a string";
    case Syntax::EofWhileParsingValue:
      return "EOF while parsing a value";
    case Syntax::ExpectedColon:
      return "expected `:`";
    case Syntax::ExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case Syntax::ExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case Syntax::ExpectedSomeIdent:
      return "expected ident";
    case Syntax::ExpectedSomeValue:
      return "expected value";
    case Syntax::InvalidEscape:
      return "invalid escape";
    case Syntax::InvalidNumber:
      return "invalid number";
    case Syntax::NumberOutOfRange:
      return "number out of range";
    case Syntax::InvalidUnicodeCodePoint:
      return "invalid unicode code point";
    case Syntax::ControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case Syntax::KeyMustBeAString:
      return "key must be a string";
    case Syntax::LoneLeadingSurrogateInHexEscape:
      return "lone leading surrogate in hex escape";
    case Syntax::TrailingComma:
      return "trailing comma";
    case Syntax::TrailingCharacters:
      return "trailing characters";
    case Syntax::UnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case Syntax::RecursionLimitExceeded:
      return "recursion limit exceeded";
  }
  return "invalid JSON";
}

Position position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  Position position;
  position.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_line_feed = before.rfind('\n');
  position.column =
      last_line_feed == std::string_view::npos ? before.size() : before.size() - last_line_feed - 1;
  return position;
}

// --- cursor ---

std::optional<unsigned char> Reader::peek() const {
  if (index_ >= text_.size()) return std::nullopt;
  return static_cast<unsigned char>(text_[index_]);
}

std::optional<unsigned char> Reader::next() {
  const auto byte = peek();
  if (byte) ++index_;
  return byte;
}

std::optional<unsigned char> Reader::skip_whitespace() {
  for (;;) {
    const auto byte = peek();
    if (!byte || (*byte != ' ' && *byte != '\n' && *byte != '\t' && *byte != '\r')) return byte;
    eat();
  }
}

// --- failures ---

bool Reader::fail_at(Syntax syntax, std::size_t offset) {
  // Clamped because fail_at_peek reaches one past the cursor: with a 3-byte text and the cursor at
  // its end, offset 4 becomes 3.
  failure_ = Failure{std::string(message_of(syntax)), std::min(offset, text_.size())};
  return false;
}

bool Reader::fail_at_cursor(Syntax syntax) { return fail_at(syntax, index_); }

// An offset one past the peeked byte makes position_of's count of bytes before it equal that
// byte's 1-based column; fail_at_cursor, called after next() has taken the byte, gives the same.
bool Reader::fail_at_peek(Syntax syntax) { return fail_at(syntax, index_ + 1); }

bool Reader::fail_meaning(std::string message) {
  failure_ = Failure{std::move(message), std::nullopt};
  return false;
}

void Reader::fix_position() {
  // Only a missing offset is filled, so a syntax failure keeps its own position.
  if (failure_ && !failure_->offset) failure_->offset = std::min(index_, text_.size());
}

std::string Reader::error_text() const {
  if (!failure_) return {};
  const Position at = position_of(text_, failure_->offset.value_or(std::min(index_, text_.size())));
  return failure_->message + " at line " + std::to_string(at.line) + " column " +
         std::to_string(at.column);
}

// --- values ---

bool Reader::parse_ident(std::string_view rest) {
  // The caller has already taken the first letter; end of input and a wrong byte fail differently,
  // the latter after consuming that byte.
  for (const char expected : rest) {
    const auto byte = next();
    if (!byte) return fail_at_cursor(Syntax::EofWhileParsingValue);
    if (*byte != static_cast<unsigned char>(expected))
      return fail_at_cursor(Syntax::ExpectedSomeIdent);
  }
  return true;
}

// Reads the scalar found where another type was wanted, so the message can show it, as in "invalid
// type: integer `5`, expected ..."; if that value is itself malformed, its syntax failure is
// returned instead. Brackets are named without being consumed.
bool Reader::fail_invalid_type(std::string_view expected) {
  std::string found;
  switch (peek_or_null()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      found = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      found = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      found = "boolean `false`";
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const bool positive = peek_or_null() != '-';
      if (!positive) eat();
      Number number;
      if (!parse_number(positive, number)) return false;
      found = describe_number(number);
      break;
    }
    case '"': {
      eat();
      std::string text;
      if (!parse_string(text)) return false;
      found = "string " + quoted_text(text);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default:
      return fail_at_peek(Syntax::ExpectedSomeValue);
  }
  fail_meaning("invalid type: " + found + ", expected " + std::string(expected));
  // For a scalar, the cursor now sits just past the value, and that becomes the failure's
  // position.
  fix_position();
  return false;
}

bool Reader::enter_container() {
  if (depth_ + 1 > kMaxDepth) return fail_at_peek(Syntax::RecursionLimitExceeded);
  // depth_ grows only on success, so a refused entry leaves it unchanged.
  ++depth_;
  return true;
}

// Skipping keeps its own stack of open brackets on the heap, so the depth of the input never
// reaches the call stack. Reading goes on past the depth limit, so that a fault in the text is
// reported before the nesting.
bool Reader::skip_value() {
  // A member vector that is cleared but not freed, so its storage is reused across calls.
  std::vector<unsigned char>& frames = skip_frames_;
  frames.clear();
  std::optional<unsigned char> enclosing;  // the innermost open bracket, if not on `frames`

  for (;;) {
    const auto peeked = skip_whitespace();
    if (!peeked) return fail_at_peek(Syntax::EofWhileParsingValue);

    std::optional<unsigned char> opened;
    switch (*peeked) {
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
        eat();
        if (!skip_number()) return false;
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (!skip_number()) return false;
        break;
      case '"':
        eat();
        if (!skip_string()) return false;
        break;
      case '[':
      case '{':
        // The previous innermost bracket moves to the heap stack only when a new one opens, so
        // values inside a single bracket never touch `frames`.
        if (enclosing) frames.push_back(*std::exchange(enclosing, std::nullopt));
        // frames.size() + 1 counts every bracket open in this call, including the new one.
        note_skipped_depth(frames.size() + 1);
        eat();
        opened = *peeked;
        break;
      default:
        return fail_at_peek(Syntax::ExpectedSomeValue);
    }

    // Close what is complete: a bracket just opened may close at once, a finished value lets
    // its enclosing bracket close or go on after a comma.
    bool accept_comma;
    unsigned char frame;
    // A bracket just opened accepts no comma, so `[,` fails. A finished value with nothing open
    // means a lone scalar was skipped.
    if (opened) {
      accept_comma = false;
      frame = *opened;
    } else if (enclosing) {
      accept_comma = true;
      frame = *std::exchange(enclosing, std::nullopt);
    } else if (!frames.empty()) {
      accept_comma = true;
      frame = frames.back();
      frames.pop_back();
    } else {
      return true;
    }

    // Closes as many brackets as follow. A comma breaks out to read the next element, and after a
    // fresh bracket a non-closing byte breaks out to read its first element. A `]` after a comma
    // is read as a value and fails as ExpectedSomeValue.
    for (;;) {
      const auto byte = skip_whitespace();
      if (!byte) {
        return fail_at_peek(frame == '[' ? Syntax::EofWhileParsingList
                                         : Syntax::EofWhileParsingObject);
      }
      if (*byte == ',' && accept_comma) {
        eat();
        break;
      }
      const bool closes = (*byte == ']' && frame == '[') || (*byte == '}' && frame == '{');
      if (!closes) {
        // A mismatched closer, such as `}` inside `[`, fails here as a missing comma or end.
        if (accept_comma) {
          return fail_at_peek(frame == '[' ? Syntax::ExpectedListCommaOrEnd
                                           : Syntax::ExpectedObjectCommaOrEnd);
        }
        break;
      }
      eat();
      if (frames.empty()) return true;
      frame = frames.back();
      frames.pop_back();
      accept_comma = true;
    }

    // In an object, every element starts with a string key and a colon, which are read here before
    // the value.
    if (frame == '{') {
      const auto byte = skip_whitespace();
      if (!byte) return fail_at_peek(Syntax::EofWhileParsingObject);
      if (*byte != '"') return fail_at_peek(Syntax::KeyMustBeAString);
      eat();
      if (!skip_string()) return false;
      const auto colon = skip_whitespace();
      if (!colon) return fail_at_peek(Syntax::EofWhileParsingObject);
      if (*colon != ':') return fail_at_peek(Syntax::ExpectedColon);
      eat();
    }
    // For [{"a":1}], the `[` becomes enclosing, the `{` pushes it onto frames, the key and colon
    // are read, then the 1 lets `}` close and `]` close from frames, and the call returns true.
    enclosing = frame;
  }
}

void Reader::note_skipped_depth(std::size_t open_frames) {
  // depth_ holds the levels the caller has already entered, so skipped brackets count on top of
  // them; only the first crossing is kept.
  const std::size_t level = static_cast<std::size_t>(depth_) + open_frames;
  // The position is the opening bracket's own column, as for a bracket the caller enters.
  if (level > static_cast<std::size_t>(kMaxDepth) && !too_deep_at_) too_deep_at_ = index_ + 1;
}

bool Reader::finish() {
  // Trailing characters are checked first, so they are reported ahead of a nesting fault noted
  // while skipping.
  if (skip_whitespace()) return fail_at_peek(Syntax::TrailingCharacters);
  if (too_deep_at_) return fail_at(Syntax::RecursionLimitExceeded, *too_deep_at_);
  return true;
}

}  // namespace quorvane::json
