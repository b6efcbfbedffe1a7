#include "service/hub/launcher_refusal.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(RefusalMessage, NamesBothDigests) {
  const std::string allowed(64, 'a');
  const std::string requested(64, 'b');
  EXPECT_EQ(refusal_message(requested, allowed),
            "The SHA256 hash of the program requesting execution is: " + requested +
                ". The helper program only allows execution of applications with the SHA256 "
                "hash: " +
                allowed + ".");
}

TEST(RefusalMessage, LeavesTheDigestEmptyForAnUnreadableFile) {
  EXPECT_EQ(refusal_message("", "0123"),
            "The SHA256 hash of the program requesting execution is: . The helper program only "
            "allows execution of applications with the SHA256 hash: 0123.");
}

}  // namespace
}  // namespace quorvane
