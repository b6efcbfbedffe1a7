#include "service/hub/launcher_refusal.h"

namespace quorvane {

std::string refusal_message(std::string_view digest, std::string_view allowed_digest) {
  std::string message = "The SHA256 hash of the program requesting execution is: ";
  message += digest;
  message += ". The helper program only allows execution of applications with the SHA256 hash: ";
  message += allowed_digest;
  message += ".";
  return message;
}

}  // namespace quorvane
