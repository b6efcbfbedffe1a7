#pragma once
// Typed reading on top of Reader: strings, 64-bit integers, nullable values and records (a fixed
// set of named members, given either as an object or as an array in member order).
//
// Each function reads one value at the cursor, skipping whitespace before it, and returns false
// with the failure recorded in the reader.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/json/reader.h"

namespace quorvane::json {

// A JSON string. Anything else fails with "invalid type: ..., expected a string".
bool read_string(Reader& reader, std::string& out);

// A JSON integer within the signed 64-bit range. A fraction or exponent fails with
// "invalid type: floating point ..., expected i64", a larger integer with
// "invalid value: integer ..., expected i64".
bool read_i64(Reader& reader, std::int64_t& out);

// null reads as nothing; any other value is read by `read_value`.
template <class T, class ReadValue>
bool read_nullable(Reader& reader, std::optional<T>& out, ReadValue&& read_value) {
  if (reader.skip_whitespace() == 'n') {
    reader.eat();
    if (!reader.parse_ident("ull")) return false;
    out.reset();
    return true;
  }
  T value{};
  if (!read_value(reader, value)) return false;
  out = std::move(value);
  return true;
}

enum class Presence { Required, Optional };

struct Field {
  std::string_view name;
  Presence presence;
  std::function<bool(Reader&)> read;  // reads the member's value into its destination
};

// An object holding the fields (each at most once, members of other names skipped, a required
// field missing is a failure) or an array of exactly their values in order. `record_name` names
// the record in messages ("expected struct StartParams").
bool read_record(Reader& reader, std::string_view record_name, std::span<const Field> fields);

}  // namespace quorvane::json
