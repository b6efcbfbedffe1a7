#include "watchdog/proxy_check/proxy_server.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using Entries = std::vector<ProxyEntry>;

TEST(ParseHostPort, ReadsPlainBracketedAndPrefixedAddresses) {
  const struct {
    std::string_view text;
    std::optional<ProxyEntry> entry;
  } cases[] = {
      {"127.0.0.1:7890", ProxyEntry{"127.0.0.1", 7890}},
      {"http://127.0.0.1:7890", ProxyEntry{"127.0.0.1", 7890}},
      {"https://127.0.0.1:7890", ProxyEntry{"127.0.0.1", 7890}},
      {"socks5://localhost:1080", ProxyEntry{"localhost", 1080}},
      {"socks://localhost:1080", ProxyEntry{"localhost", 1080}},
      {"http://http://h:1", ProxyEntry{"http://h", 1}},  // one prefix removed, no more
      {"HTTP://h:1", ProxyEntry{"HTTP://h", 1}},         // upper case is no prefix
      {"[::1]:7890", ProxyEntry{"::1", 7890}},
      {"::1:7890", ProxyEntry{"::1", 7890}},
      {"[ ::1 ]:7890", ProxyEntry{" ::1 ", 7890}},  // bracketed host taken unchanged
      {"[]:7890", ProxyEntry{"", 7890}},
      {"[::1]", std::nullopt},
      {"[::1]7890", std::nullopt},
      {"[::1:7890", std::nullopt},
      {"[::1]: 7890", std::nullopt},  // the bracketed port is not trimmed
      {" \xE3\x80\x80 127.0.0.1 : 7890 \xE2\x80\xA8", ProxyEntry{"127.0.0.1", 7890}},
      {"127.0.0.1", std::nullopt},
      {":7890", std::nullopt},
      {" :7890", std::nullopt},
      {"h:+80", ProxyEntry{"h", 80}},
      {"h:00080", ProxyEntry{"h", 80}},
      {"h:65535", ProxyEntry{"h", 65535}},
      {"h:1", ProxyEntry{"h", 1}},
      {"h:0", std::nullopt},
      {"h:65536", std::nullopt},
      {"h:99999999999999999999999", std::nullopt},
      {"h:-1", std::nullopt},
      {"h:+", std::nullopt},
      {"h:", std::nullopt},
      {"h:80a", std::nullopt},
      {"h:8 0", std::nullopt},
      {"h:\xEF\xBC\x98", std::nullopt},  // fullwidth digit eight
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_host_port(c.text), c.entry) << c.text;
}

TEST(ParseProxyServer, ReadsASingleAddressOrAPerProtocolList) {
  const ProxyEntry local{"127.0.0.1", 7890};
  const struct {
    std::string_view text;
    Entries entries;
  } cases[] = {
      {"127.0.0.1:7890", {local}},
      {"localhost:0", {}},
      {"127.0.0.1:65536", {}},
      {"127.0.0.1", {}},
      {"[::1]:7890", {{"::1", 7890}}},
      {"http=127.0.0.1:7890;https=127.0.0.1:7890", {local, local}},
      {"http=127.0.0.1:7890;bogus", {}},
      {"http=127.0.0.1:7890;https=", {}},
      {"http=127.0.0.1:7890;;  ;https=[::1]:1;", {local, {"::1", 1}}},
      {"=127.0.0.1:7890", {local}},                     // the protocol name is not looked at
      {"a=b=127.0.0.1:7890", {{"b=127.0.0.1", 7890}}},  // only the first "=" splits
      // Commas do not separate: all before the last ":" is one (non-loopback) host.
      {"http=127.0.0.1:7890,https=127.0.0.1:7890", {{"127.0.0.1:7890,https=127.0.0.1", 7890}}},
      // Every White_Space code point separates entries, ASCII or not.
      {"http=127.0.0.1:7890\xE3\x80\x80https=127.0.0.1:1", {local, {"127.0.0.1", 1}}},
      {"http=127.0.0.1:7890\xC2\x85https=127.0.0.1:1", {local, {"127.0.0.1", 1}}},
      {"http=127.0.0.1:7890\thttps=127.0.0.1:1", {local, {"127.0.0.1", 1}}},
      // U+001C is no separator: one entry, split at its last ":".
      {"http=127.0.0.1:7890\x1Chttps=127.0.0.1:1", {{"127.0.0.1:7890\x1Chttps=127.0.0.1", 1}}},
      {"\xE2\x80\x83http=127.0.0.1:7890\xE2\x80\xA9", {local}},
      {"http = 127.0.0.1:7890", {}},  // "http" is a piece without "="
      {"", {}},
      {" \xE3\x80\x80 ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_proxy_server(c.text), c.entries) << c.text;
}

}  // namespace
}  // namespace quorvane
