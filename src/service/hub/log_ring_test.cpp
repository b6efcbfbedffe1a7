#include "service/hub/log_ring.h"

#include <gtest/gtest.h>

#include <thread>

namespace quorvane {
namespace {

// The ring is process-wide, so this is the one test that owns it from an empty start.
TEST(LogRing, KeepsTheNewestHundredEntriesEachWithItsLineFeed) {
  EXPECT_TRUE(log_snapshot().empty());
  EXPECT_EQ(log_joined(), "");

  log_line("");
  EXPECT_EQ(log_joined(), "\n") << "one entry: nothing added after it";
  log_line("two\nlines");
  log_line("ends in lf\n");
  const std::vector<std::string> expected{"\n", "two\nlines\n", "ends in lf\n\n"};
  EXPECT_EQ(log_snapshot(), expected);
  EXPECT_EQ(log_snapshot(), expected) << "a snapshot must not change the ring";
  EXPECT_EQ(log_joined(), "\n\ntwo\nlines\n\nends in lf\n\n");
  EXPECT_EQ(log_snapshot(), expected) << "joining must not change the ring";

  for (int i = 1; i <= 150; ++i) log_line(std::to_string(i));
  const auto entries = log_snapshot();
  ASSERT_EQ(entries.size(), LOG_RING_CAPACITY);
  EXPECT_EQ(entries.front(), "51\n");
  EXPECT_EQ(entries.back(), "150\n");
  std::string joined;
  for (int i = 51; i <= 150; ++i) joined += (i > 51 ? "\n" : "") + std::to_string(i) + "\n";
  EXPECT_EQ(log_joined(), joined);

  // Concurrent writers never push the ring past its capacity or lose the newest entry.
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([t] {
      for (int i = 0; i < 500; ++i) log_line("w" + std::to_string(t) + "-" + std::to_string(i));
    });
  for (auto& w : writers) w.join();
  const auto after = log_snapshot();
  EXPECT_EQ(after.size(), LOG_RING_CAPACITY);
  for (const auto& entry : after) EXPECT_EQ(entry.substr(0, 1), "w");
}

}  // namespace
}  // namespace quorvane
