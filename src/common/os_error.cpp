/*
 * Formats an OsError as its system message followed by the numeric code, e.g. code 5 ends in "(os
 * error 5)".
 */
#include "common/result.h"

namespace quorvane {

std::string describe(OsError error) {
  return system_message(error.code) + " (os error " + std::to_string(error.code) + ")";
}

}  // namespace quorvane
