// libFuzzer target for the reader: any input must end in a result or a positioned failure,
// never in a crash, a hang or unbounded recursion; a record that reads must also skim.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/json/reader.h"
#include "common/json/record.h"
#include "common/utf.h"

namespace {

using namespace quorvane::json;

void require(bool condition) {
  if (!condition) std::abort();
}

void check_failure(const Reader& reader, std::string_view text) {
  require(reader.failed());
  require(reader.failure().offset.has_value() && *reader.failure().offset <= text.size());
  require(!reader.error_text().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Reader skimmer(text);
  const bool skims = skimmer.skip_value() && skimmer.finish();
  if (!skims) check_failure(skimmer, text);

  std::string name;
  std::optional<std::int64_t> count;
  std::optional<std::string> note;
  const Field fields[] = {
      {"name", Presence::Required, [&](Reader& r) { return read_string(r, name); }},
      {"count", Presence::Optional, [&](Reader& r) { return read_nullable(r, count, read_i64); }},
      {"note", Presence::Optional, [&](Reader& r) { return read_nullable(r, note, read_string); }},
  };
  Reader reader(text);
  if (read_record(reader, "Fuzz", fields) && reader.finish()) {
    require(skims);
    require(quorvane::is_valid_utf8(name));
    require(!note || quorvane::is_valid_utf8(*note));
  } else {
    check_failure(reader, text);
  }
  return 0;
}
