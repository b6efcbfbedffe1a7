/*
 * Reads a record from JSON either as an object keyed by field name or as an array of values in
 * field order, and also reads single strings and signed 64-bit integers. read_record looks at the
 * first non-blank byte and hands off to read_container. read_container enters the bracket, runs
 * read_elements or read_members, and then checks the closing bracket with end_array or end_object.
 * Both loops keep a `first` flag, so a comma is demanded between items. Each Field's read callback
 * consumes its own value from the shared Reader. A failure is recorded in the reader and comes
 * back up as false.
 */
#include "common/json/record.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/json/describe.h"

namespace quorvane::json {
namespace {

// Compares the byte as unsigned, so a byte of 0x80 or above never counts as a digit.
bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// --- arrays ---

// Moves to the next element: `has` is false at the closing bracket (left for end_array).
bool next_element(Reader& reader, bool& first, bool& has) {
  auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingList);
  // The closing bracket is left uneaten so that end_array is the one that consumes it.
  if (*peeked == ']') {
    has = false;
    return true;
  }
  // With `first` set, a leading comma takes the `first` branch instead, so "[,1]" is left for the
  // element's own reader to reject; after an element, "[1 2]" fails with ExpectedListCommaOrEnd.
  if (*peeked == ',' && !first) {
    reader.eat();
    peeked = reader.skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    return reader.fail_at_peek(Syntax::ExpectedListCommaOrEnd);
  }
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingValue);
  // A comma followed by the closing bracket, as in "[1,]", is a trailing comma.
  if (*peeked == ']') return reader.fail_at_peek(Syntax::TrailingComma);
  has = true;
  return true;
}

bool end_array(Reader& reader) {
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingList);
  if (*peeked == ']') {
    reader.eat();
    return true;
  }
  // Reached when the array has more elements than fields; for ["a",1,2] the comma is eaten and the
  // failure lands at column 8 as trailing characters, while ["a",1,] gives a trailing comma.
  if (*peeked == ',') {
    // More elements than the record has.
    reader.eat();
    return reader.fail_at_peek(reader.skip_whitespace() == ']' ? Syntax::TrailingComma
                                                               : Syntax::TrailingCharacters);
  }
  return reader.fail_at_peek(Syntax::TrailingCharacters);
}

bool read_elements(Reader& reader, std::string_view record_name, std::span<const Field> fields) {
  bool first = true;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    bool has = false;
    if (!next_element(reader, first, has)) return false;
    // The array closed early: for ["a"] with two fields, i is 1, giving "invalid length 1,
    // expected struct Pair with 2 elements".
    if (!has) {
      return reader.fail_meaning("invalid length " + std::to_string(i) + ", expected struct " +
                                 std::string(record_name) + " with " +
                                 std::to_string(fields.size()) +
                                 (fields.size() == 1 ? " element" : " elements"));
    }
    // In the array form every field must be present, whatever its Presence says; each reader
    // consumes its value in order.
    if (!fields[i].read(reader)) return false;
  }
  return true;
}

// --- objects ---

// Moves to the next member and reads its key: `has` is false at the closing brace (left for
// end_object).
bool next_key(Reader& reader, bool& first, std::string& key, bool& has) {
  auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingObject);
  if (*peeked == '}') {
    has = false;
    return true;
  }
  if (*peeked == ',' && !first) {
    reader.eat();
    peeked = reader.skip_whitespace();
  } else if (first) {
    first = false;
  } else {
    return reader.fail_at_peek(Syntax::ExpectedObjectCommaOrEnd);
  }
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingValue);
  if (*peeked == '}') return reader.fail_at_peek(Syntax::TrailingComma);
  // Keys must be strings; the quote is eaten here and parse_string reads the rest into `key`,
  // reusing the caller's string.
  if (*peeked != '"') return reader.fail_at_peek(Syntax::KeyMustBeAString);
  reader.eat();
  has = true;
  return reader.parse_string(key);
}

bool object_colon(Reader& reader) {
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingObject);
  if (*peeked != ':') return reader.fail_at_peek(Syntax::ExpectedColon);
  reader.eat();
  return true;
}

bool end_object(Reader& reader) {
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingObject);
  if (*peeked == '}') {
    reader.eat();
    return true;
  }
  return reader.fail_at_peek(*peeked == ',' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
}

bool read_members(Reader& reader, std::span<const Field> fields) {
  // One flag per field, indexed like `fields`, used both to refuse repeats and to find missing
  // required fields.
  std::vector<bool> seen(fields.size(), false);
  bool first = true;
  std::string key;
  for (;;) {
    bool has = false;
    if (!next_key(reader, first, key, has)) return false;
    if (!has) break;
    const auto field =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == key; });
    // Unknown members still need a colon and a well-formed value, which skip_value consumes
    // whatever its shape, as when "x" holds an array of objects.
    if (field == fields.end()) {
      if (!object_colon(reader) || !reader.skip_value()) return false;
      continue;
    }
    const auto index = static_cast<std::size_t>(field - fields.begin());
    // A repeated member is refused as soon as its key is read, before its value.
    if (seen[index]) return reader.fail_meaning("duplicate field `" + std::string(key) + "`");
    if (!object_colon(reader) || !field->read(reader)) return false;
    // Marked only after a successful read; a failed read has already returned.
    seen[index] = true;
  }
  // Runs only once the closing brace is reached; an Optional field left unseen keeps whatever its
  // destination already held.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (!seen[i] && fields[i].presence == Presence::Required)
      return reader.fail_meaning("missing field `" + std::string(fields[i].name) + "`");
  }
  return true;
}

// Reads the inside of a container whose opening bracket is under the cursor, then its end. The
// end is looked for even after a failure inside, as the position of a failure about the record
// ("missing field", "duplicate field") is where that leaves the cursor.
template <class ReadInside, class ReadEnd>
bool read_container(Reader& reader, ReadInside&& read_inside, ReadEnd&& read_end) {
  // If entry is refused, nothing is consumed and the failure stands.
  if (!reader.enter_container()) return false;
  reader.eat();
  const bool inside_ok = read_inside();
  // leave_container pairs with enter_container on both the success and failure paths.
  reader.leave_container();
  if (!inside_ok) {
    // read_end's own result is ignored here; only the first recorded failure is reported.
    reader.advance_keeping_failure(read_end);
    return false;
  }
  return read_end();
}

}  // namespace

bool read_string(Reader& reader, std::string& out) {
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingValue);
  // Only a double quote starts a string; null, numbers and the rest fail as "invalid type ...
  // expected a string".
  if (*peeked != '"') return reader.fail_invalid_type("a string");
  reader.eat();
  return reader.parse_string(out);
}

bool read_i64(Reader& reader, std::int64_t& out) {
  constexpr std::string_view kExpected = ", expected i64";
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingValue);
  // Only '-' or a digit can start an integer, so a quoted "7" or true is an invalid type.
  if (*peeked != '-' && !is_digit(*peeked)) return reader.fail_invalid_type("i64");
  const bool positive = *peeked != '-';
  // The minus sign is consumed here and passed on as `positive`, so parse_number sees only the
  // digits.
  if (!positive) reader.eat();
  Number number;
  if (!reader.parse_number(positive, number)) return false;
  switch (number.kind) {
    case Number::Kind::Signed:
      out = number.signed_value;
      return true;
    case Number::Kind::Unsigned:
      // Values up to 9223372036854775807 fit; 9223372036854775808 is reported as an invalid value,
      // not an invalid type.
      if (number.unsigned_value <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        out = static_cast<std::int64_t>(number.unsigned_value);
        return true;
      }
      reader.fail_meaning("invalid value: " + describe_number(number) + std::string(kExpected));
      break;
    // Any fraction or exponent makes a Float, which is refused as a type even when integral, as
    // with 1.0.
    case Number::Kind::Float:
      reader.fail_meaning("invalid type: " + describe_number(number) + std::string(kExpected));
      break;
  }
  // Reached only from the two refusal branches, after their message has been recorded.
  reader.fix_position();
  return false;
}

bool read_record(Reader& reader, std::string_view record_name, std::span<const Field> fields) {
  const auto peeked = reader.skip_whitespace();
  if (!peeked) return reader.fail_at_peek(Syntax::EofWhileParsingValue);
  bool ok = false;
  // The first byte picks the form: '[' for values in field order, '{' for named members.
  if (*peeked == '[') {
    ok = read_container(
        reader, [&] { return read_elements(reader, record_name, fields); },
        [&] { return end_array(reader); });
  } else if (*peeked == '{') {
    ok = read_container(
        reader, [&] { return read_members(reader, fields); }, [&] { return end_object(reader); });
  } else {
    // Anything else, such as the string "Pair", fails as an invalid type against the record's
    // name.
    return reader.fail_invalid_type("struct " + std::string(record_name));
  }
  // Applied once here for a failure inside either form.
  if (!ok) reader.fix_position();
  return ok;
}

}  // namespace quorvane::json
