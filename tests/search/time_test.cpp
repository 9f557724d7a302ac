#include "search/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "search/shared_search.h"

namespace tarvolen {
namespace {

class TimeBudgetTest : public ::testing::Test {
 protected:

  // The budget for White with the given clock at a game ply.
  TimeBudget budgetFor(int timeLeft, int increment, int movesToGo, int ply) {
    SearchLimits limits;
    limits.timeLeft[WHITE] = timeLeft;
    limits.increment[WHITE] = increment;
    limits.movesToGo = movesToGo;
    initTimeBudget(shared.timeBudget, limits, settings, WHITE, ply);
    return shared.timeBudget;
  }

  SearchSettings settings;  // the defaults of the options
  // What an engine's Workers share; its table is never used here.
  HashTable table;
  Tablebases tablebases;
  SharedSearch shared{table, tablebases};
};

TEST_F(TimeBudgetTest, WorkedBudgets) {
  struct Case {
    int timeLeft, increment, movesToGo, ply;
    int optimum, maximum;
  };
  const Case cases[] = {
      {60000, 0, 0, 0, 1277, 7909},     // 50 hypothetical horizons
      {60000, 0, 0, 40, 1963, 11490},   // later in the game a move weighs more
      {60000, 0, 1, 0, 59930, 59930},   // one move to go: all but 3 x 30 overhead, plus 20
      {1000, 0, 1, 0, 930, 930},
      // Short clocks: the minimum thinking time takes at most a fiftieth of
      // the clock, and a move never takes more than the clock less the
      // overhead, so below the overhead the move comes after the first
      // iteration.
      {500, 0, 0, 0, 10, 10},
      {60, 0, 0, 0, 1, 1},
      {45, 1000, 0, 0, 0, 0},
      {30, 0, 1, 0, 0, 0},
      {10, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TimeBudget budget = budgetFor(c.timeLeft, c.increment, c.movesToGo, c.ply);
    EXPECT_EQ(budget.optimumTime, c.optimum) << c.timeLeft << " ms at ply " << c.ply;
    EXPECT_EQ(budget.maximumTime, c.maximum) << c.timeLeft << " ms at ply " << c.ply;
  }
}

TEST_F(TimeBudgetTest, IncrementAndOptionsChangeTheBudget) {
  const TimeBudget plain = budgetFor(60000, 0, 0, 0);
  const TimeBudget withIncrement = budgetFor(60000, 1000, 0, 0);
  EXPECT_GT(withIncrement.optimumTime, plain.optimumTime);
  EXPECT_GT(withIncrement.maximumTime, plain.maximumTime);

  settings.ponder = true;
  EXPECT_EQ(budgetFor(60000, 0, 0, 0).optimumTime, 1596);  // a quarter more
  EXPECT_EQ(budgetFor(60000, 0, 0, 0).maximumTime, 7909);
  settings.ponder = false;

  settings.minimumThinkingTime = 500;
  EXPECT_EQ(budgetFor(60000, 0, 0, 0).optimumTime, 1277 + 480);
  EXPECT_EQ(budgetFor(5000, 0, 0, 0).optimumTime, 100 + 80);  // a minimum of a fiftieth of the clock
  settings.moveOverhead = 4990;
  EXPECT_EQ(budgetFor(5000, 0, 0, 0).optimumTime, 10);  // the clock less the overhead
  settings.ponder = true;
  EXPECT_EQ(budgetFor(5000, 0, 0, 0).optimumTime, 10);  // pondering does not stretch past it
  settings.moveOverhead = 30;
  settings.ponder = false;
  settings.slowMover = 10;
  EXPECT_LT(budgetFor(60000, 0, 0, 0).optimumTime, plain.optimumTime);
}

TEST_F(TimeBudgetTest, NodeTimeModeCountsNodes) {
  settings.nodesPerMs = 1000;
  SearchLimits limits;
  limits.timeLeft[BLACK] = 60000;
  limits.increment[BLACK] = 100;
  initTimeBudget(shared.timeBudget, limits, settings, BLACK, 1);
  EXPECT_EQ(shared.timeBudget.availableNodes, 60000000);
  EXPECT_EQ(limits.timeLeft[BLACK], 60000000);
  EXPECT_EQ(limits.increment[BLACK], 100000);
  EXPECT_EQ(limits.nodesPerMs, 1000);
  EXPECT_EQ(limits.timeLeft[WHITE], 0);

  // The budget, not the clock, decides the next search.
  shared.timeBudget.availableNodes = 5000000;
  SearchLimits next;
  next.timeLeft[BLACK] = 60000;
  initTimeBudget(shared.timeBudget, next, settings, BLACK, 3);
  EXPECT_EQ(next.timeLeft[BLACK], 5000000);

}

TEST_F(TimeBudgetTest, HugeClocksMeanLotsOfTimeWithoutOverflow) {
  // Clocks far beyond any game (the sanitizer build checks that nothing
  // overflows on the way): the budget grows with the clock or saturates, and
  // never falls back to the minimum thinking time.
  const int64_t i32max = std::numeric_limits<int32_t>::max();
  const int64_t i64max = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t timeLeft, increment;
    int movesToGo;
  };
  const Case cases[] = {
      {i32max, i32max, 0}, {i32max, 0, 0},      {i32max, i32max, 1},
      {i64max, i64max, 0}, {i64max, i64max, 40}, {-i64max, -i64max, 0},
  };
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.timeLeft[WHITE] = c.timeLeft;
    limits.increment[WHITE] = c.increment;
    limits.movesToGo = c.movesToGo;
    initTimeBudget(shared.timeBudget, limits, settings, WHITE, 0);
    EXPECT_LE(shared.timeBudget.optimumTime, shared.timeBudget.maximumTime) << c.timeLeft;
    if (c.timeLeft > 0) {
      EXPECT_GT(shared.timeBudget.optimumTime, 10000000) << c.timeLeft << " + " << c.increment;
      EXPECT_LE(shared.timeBudget.maximumTime, CLOCK_LIMIT + 20) << c.timeLeft;
    } else {
      EXPECT_EQ(shared.timeBudget.optimumTime, 20) << "a negative clock leaves the minimum";
    }
  }
}

TEST_F(TimeBudgetTest, NodeTimeBudgetsBeyondThirtyTwoBits) {
  // 2,200,000 ms at 1000 nodes per ms is 2.2 billion nodes: more than a 32-bit
  // int holds, so it must neither wrap nor shrink.
  settings.nodesPerMs = 1000;
  SearchLimits limits;
  limits.timeLeft[WHITE] = 2200000;
  limits.increment[WHITE] = 3000000;
  initTimeBudget(shared.timeBudget, limits, settings, WHITE, 0);
  EXPECT_EQ(shared.timeBudget.availableNodes, 2200000000LL);
  EXPECT_EQ(limits.timeLeft[WHITE], 2200000000LL);
  EXPECT_EQ(limits.increment[WHITE], 3000000000LL);
  EXPECT_GT(shared.timeBudget.optimumTime, 40000000);  // tens of millions of nodes, not 128
  EXPECT_GE(shared.timeBudget.maximumTime, shared.timeBudget.optimumTime);
}

TEST_F(TimeBudgetTest, ClockDrivenOnlyWithoutOtherLimits) {
  SearchLimits limits;
  limits.timeLeft[WHITE] = 1000;
  EXPECT_TRUE(clockDriven(limits));
  int SearchLimits::*const fields[] = {&SearchLimits::moveTime, &SearchLimits::depthLimit,
                                       &SearchLimits::mateLimit, &SearchLimits::infinite};
  for (auto field : fields) {
    SearchLimits limited = limits;
    limited.*field = 1;
    EXPECT_FALSE(clockDriven(limited));
  }
  SearchLimits byNodes = limits;
  byNodes.nodeLimit = 1;
  EXPECT_FALSE(clockDriven(byNodes));
}

TEST_F(TimeBudgetTest, PollLimitsStopsAtTheLimits) {
  struct Case {
    const char* name;
    int moveTime;
    int elapsed;
    int ponder;
    bool stops;
  };
  // The clock case uses maximum 1000: it stops only past maximum - 10.
  const Case cases[] = {
      {"move time reached", 1000, 1000, 0, true},
      {"move time not reached", 1000, 900, 0, false},
      {"pondering never stops", 1000, 5000, 1, false},
      {"clock, past maximum - 10", 0, 995, 0, true},
      {"clock, before maximum - 10", 0, 980, 0, false},
  };
  for (const Case& c : cases) {
    SearchLimits limits;
    limits.timeLeft[WHITE] = 60000;
    limits.moveTime = c.moveTime;
    limits.ponder = c.ponder;
    shared.limits = limits;
    shared.timeBudget.startTime = currentTimeMs() - c.elapsed;
    shared.timeBudget.maximumTime = 1000;
    shared.stop = false;
    pollLimits(shared);
    EXPECT_EQ(shared.stop.load(), c.stops) << c.name;
  }
}

TEST(StopRules, ImprovingFactorGrowsWithAFallingScore) {
  struct Case {
    bool failedLow;
    Value scoreChange;
    int factor;
  };
  const Case cases[] = {
      {false, 0, 357},                 // a steady score
      {true, 0, 476},                  // a fail low in this iteration adds 119
      {false, -10, 417},               // 6 per centipawn lost
      {false, 10, 297},
      {false, -100, 715},              // clamped from above
      {false, 100, 229},               // and from below
      {true, -INFINITE_VALUE, 715},    // no score of a previous search yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(improvingFactor(c.failedLow, c.scoreChange), c.factor)
        << c.failedLow << " " << c.scoreChange;
}

TEST(StopRules, OptimumTimeStretchesWithChangesAndTheImprovingFactor) {
  struct Case {
    int64_t elapsed;
    double changeCount;
    int improving;
    bool used;
  };
  // Optimum 1000 ms; a factor of 628 leaves it as it is.
  const Case cases[] = {
      {1000, 0, 628, false}, {1001, 0, 628, true},   // strictly more than the optimum
      {2000, 1, 628, false}, {2001, 1, 628, true},   // one change doubles it
      {500, 0, 314, false},  {501, 0, 314, true},    // a rising score halves it
  };
  for (const Case& c : cases)
    EXPECT_EQ(optimumTimeUsed(c.elapsed, 1000, c.changeCount, c.improving), c.used)
        << c.elapsed << " ms, " << c.changeCount << " changes, factor " << c.improving;
}

TEST(StopRules, QuickMoveNeedsAStableMoveAndFiveFortyFourthsOfTheOptimum) {
  // Optimum 4400 ms: the quick move may be played after 500 ms.
  EXPECT_FALSE(quickMoveDue(500, 4400, 0));
  EXPECT_TRUE(quickMoveDue(501, 4400, 0));
  EXPECT_TRUE(quickMoveDue(501, 4400, 0.029));
  EXPECT_FALSE(quickMoveDue(501, 4400, 0.03));
  EXPECT_FALSE(quickMoveDue(100000, 4400, 0.5));
  // The share is taken in integers: 43 * 5 / 44 = 4.
  EXPECT_FALSE(quickMoveDue(4, 43, 0));
  EXPECT_TRUE(quickMoveDue(5, 43, 0));
}

TEST(CurrentTime, IsMonotonicMilliseconds) {
  // The clock follows the steady clock, so a step of the system time during a
  // search neither stretches nor reverses any duration.
  using namespace std::chrono;
  const int64_t steadyBefore =
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  const int64_t now = currentTimeMs();
  const int64_t steadyAfter =
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, steadyBefore);
  EXPECT_LE(now, steadyAfter);
  int64_t previous = now;
  for (int i = 0; i < 1000; ++i) {
    const int64_t reading = currentTimeMs();
    ASSERT_GE(reading, previous);
    previous = reading;
  }
}

TEST(PlyWeight, FallsLateInTheGameAndStaysPositive) {
  EXPECT_GT(plyWeight(0), plyWeight(60));
  EXPECT_GT(plyWeight(60), plyWeight(200));
  EXPECT_GT(plyWeight(2000), 0.0);
  EXPECT_NEAR(plyWeight(58), std::pow(1 + std::exp(-0.4 / 7.64), -0.183), 1e-12);
}

}  // namespace
}  // namespace tarvolen
