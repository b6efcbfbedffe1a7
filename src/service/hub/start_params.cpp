/*
 * Fills StartParams from a POST /start body through the shared JSON record reader, one callback
 * per required field.
 */
#include "service/hub/start_params.h"

#include "common/json/reader.h"
#include "common/json/record.h"

namespace quorvane {

std::variant<StartParams, JsonError> parse_start_params(std::string_view body) {
  StartParams params;
  const json::Field fields[] = {
      {"path", json::Presence::Required,
       [&](json::Reader& r) { return json::read_string(r, params.path); }},
      {"arg", json::Presence::Required,
       [&](json::Reader& r) { return json::read_string(r, params.arg); }},
  };
  json::Reader reader(body);
  // Text left after the record fails through finish(); either failure returns the reader's
  // message.
  if (!json::read_record(reader, "StartParams", fields) || !reader.finish())
    return JsonError{reader.error_text()};
  return params;
}

}  // namespace quorvane
