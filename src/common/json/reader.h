#pragma once
// A streaming JSON reader over UTF-8 bytes: a cursor with the primitives that typed readers
// (record.h) are built from. Nothing is materialised beyond the values the caller asks for;
// values the caller is not interested in are checked for well-formedness and skipped.
//
// Every failure is recorded in the reader and the primitive returns false, so callers can
// propagate with `if (!reader.x()) return false;`. A failure carries the byte offset that its
// position is reported at; failures about the meaning of a value ("missing field `path`") start
// without one and get it where the enclosing value has been read.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json/number.h"

namespace quorvane::json {

// Failures about the text itself.
enum class Syntax {
  EofWhileParsingList,
  EofWhileParsingObject,
  EofWhileParsingString,
  EofWhileParsingValue,
  ExpectedColon,
  ExpectedListCommaOrEnd,
  ExpectedObjectCommaOrEnd,
  ExpectedSomeIdent,
  ExpectedSomeValue,
  InvalidEscape,
  InvalidNumber,
  NumberOutOfRange,
  InvalidUnicodeCodePoint,
  ControlCharacterWhileParsingString,
  KeyMustBeAString,
  LoneLeadingSurrogateInHexEscape,
  TrailingComma,
  TrailingCharacters,
  UnexpectedEndOfHexEscape,
  RecursionLimitExceeded,
};

std::string_view message_of(Syntax syntax);

struct Failure {
  std::string message;
  std::optional<std::size_t> offset;  // unset until the enclosing value has been read
};

// Line (from 1) and column (bytes after the last line feed) of a byte offset.
struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};
Position position_of(std::string_view text, std::size_t offset);

class Reader {
 public:
  // Arrays and objects nest at most this deep, the outermost one counting as the first level.
  static constexpr int kMaxDepth = 127;

  explicit Reader(std::string_view text) : text_(text) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // --- cursor ---
  std::optional<unsigned char> peek() const;
  unsigned char peek_or_null() const { return peek().value_or(0); }
  void eat() { ++index_; }
  std::optional<unsigned char> next();
  // Skips JSON whitespace (space, tab, carriage return, line feed only) and returns the next
  // byte without consuming it, or nothing at the end of the text.
  std::optional<unsigned char> skip_whitespace();

  // --- failures (each returns false) ---
  // At the cursor: the cause is a byte already consumed, or the end of the text.
  bool fail_at_cursor(Syntax syntax);
  // Just after the byte under the cursor: the cause is a byte only peeked at.
  bool fail_at_peek(Syntax syntax);
  // About the meaning of a value; positioned later by fix_position().
  bool fail_meaning(std::string message);
  // Gives an unpositioned failure the cursor as its position.
  void fix_position();
  bool failed() const { return failure_.has_value(); }
  const Failure& failure() const { return *failure_; }
  // "<message> at line L column C".
  std::string error_text() const;

  // --- values ---
  // The rest of a literal whose first byte has been consumed ("ull" after 'n').
  bool parse_ident(std::string_view rest);
  // A number whose sign, if any, has been consumed; the cursor is on its first digit.
  bool parse_number(bool positive, Number& out);
  // A string whose opening quote has been consumed; escapes decoded, UTF-8 and surrogates
  // checked.
  bool parse_string(std::string& out);
  // Reads and discards one value of any kind.
  bool skip_value();
  // The value under the cursor is of the wrong kind: reads enough of it to describe it and fails
  // with "invalid type: <what was found>, expected <expected>".
  bool fail_invalid_type(std::string_view expected);

  // --- nesting of the values a caller reads itself ---
  // Call with the cursor on the opening bracket, before consuming it.
  bool enter_container();
  void leave_container() { --depth_; }

  // Runs `step` for what it does to the cursor only: the failure already recorded stays.
  template <class Step>
  void advance_keeping_failure(Step&& step) {
    std::optional<Failure> kept = std::move(failure_);
    step();
    failure_ = std::move(kept);
  }

  // --- end of the document ---
  // Only whitespace may follow the value; then the deepest nesting seen while skipping is
  // checked against the limit.
  bool finish();

 private:
  bool fail_at(Syntax syntax, std::size_t offset);

  // Numbers (reader_number.cpp).
  bool parse_number_tail(bool positive, std::uint64_t significand, Number& out);
  bool parse_long_integer(bool positive, std::uint64_t significand, double& out);
  bool parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent, double& out);
  bool parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent,
                              double& out);
  bool parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exponent,
                      double& out);
  bool parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exponent,
                               double& out);
  bool f64_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent, double& out);
  bool skip_number();
  bool skip_decimal();
  bool skip_exponent();

  // Strings (reader_string.cpp).
  bool parse_escape(std::string& out);
  bool skip_string();
  bool skip_escape();
  bool decode_hex_escape(std::uint16_t& out);

  void note_skipped_depth(std::size_t open_frames);

  std::string_view text_;
  std::size_t index_ = 0;
  std::optional<Failure> failure_;
  int depth_ = 0;  // containers the caller has entered and not left
  // Where a skipped value first nested deeper than kMaxDepth: reported once the document has
  // otherwise been read, so that a fault in the text itself is reported first.
  std::optional<std::size_t> too_deep_at_;
  std::vector<unsigned char> skip_frames_;  // open brackets while skipping, reused
};

}  // namespace quorvane::json
