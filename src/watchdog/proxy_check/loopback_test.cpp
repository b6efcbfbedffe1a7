/*
 * Table test of is_loopback_host. It covers the accepted names with case folding, including a
 * non-ASCII code point that folds to ASCII, and dotted quads with leading zeros or '+' signs. It
 * also covers the near misses that must be refused: short or long quads, parts over 255, empty or
 * sign-only parts, trailing spaces or dots, IPv4-mapped and bracketed IPv6 forms, other domains,
 * and empty text.
 */
#include "watchdog/proxy_check/loopback.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(IsLoopbackHost, AcceptsOnlyTheLoopbackNamesAndDottedQuadsIn127) {
  const struct {
    std::string_view host;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.255.255", true},
      {"127.000.000.001", true},
      {"127.+0.+0.+1", true},
      {"localhost", true},
      {"LocalHost", true},
      {"LOOPBACK", true},
      {"LOOPBAC\xE2\x84\xAA", true},  // U+212A KELVIN SIGN lower-cases to k
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"127.0.0.256", false},
      {"127.1", false},
      {"127.0.0.1.1", false},
      {"127.0.0.", false},
      {"127..0.1", false},
      {"127.0.0.+", false},
      {"127.0.0.-1", false},
      {"127.0.0.1 ", false},
      {"128.0.0.1", false},
      {"::ffff:127.0.0.1", false},
      {"0::1", false},
      {"[::1]", false},
      {"localhost.", false},
      {"localhost.localdomain", false},
      {"\xC4\xB0", false},  // U+0130: lower-cases to i with a combining dot, not to ASCII
      {"", false},
  };
  // Streams the host into the failure message so the failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(is_loopback_host(c.host), c.loopback) << c.host;
}

}  // namespace
}  // namespace quorvane
