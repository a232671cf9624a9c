// The failure table behind the join and login limits (the limits themselves are
// tested over sockets): it forgets what no longer counts, so guesses cannot grow it.
#include <gtest/gtest.h>

#include <string>

#include "core/lan/attempt_limits.hpp"

using namespace kovari::lan;

TEST(AttemptLimits, FailuresOutsideTheWindowAreDroppedFromTheTable) {
  constexpr std::int64_t T0 = 1'800'000'000'000;
  FailureCounter counter;
  for (int i = 0; i < 1000; ++i)
    EXPECT_FALSE(counter.fail("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250), T0));
  EXPECT_EQ(counter.keys(), 1000u);
  counter.fail("10.0.9.9", T0 + kAttemptWindowMs);
  EXPECT_EQ(counter.keys(), 1u);

  // A refused key is kept for as long as its refusal lasts.
  const std::int64_t T1 = T0 + 2 * kAttemptWindowMs;
  for (std::size_t i = 1; i <= kFailuresPerKey; ++i) EXPECT_EQ(counter.fail("10.0.0.1", T1), i == kFailuresPerKey);
  counter.fail("10.0.0.2", T1 + kAttemptRefusalMs - 1);
  EXPECT_TRUE(counter.refused("10.0.0.1", T1 + kAttemptRefusalMs - 1));
}
