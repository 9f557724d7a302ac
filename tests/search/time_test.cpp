#include "search/time.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/options.h"
#include "search/pool.h"

namespace tarvolen {
namespace {

class TimeBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initOptions(options);
    resetNodeTimeBudget();
  }
  void TearDown() override {
    initOptions(options);
    resetNodeTimeBudget();
    activeLimits() = SearchLimits();
    stopFlag = false;
  }

  // The budget for White with the given clock at a game ply.
  TimeBudget budgetFor(int timeLeft, int increment, int movesToGo, int ply) {
    SearchLimits limits;
    limits.timeLeft[WHITE] = timeLeft;
    limits.increment[WHITE] = increment;
    limits.movesToGo = movesToGo;
    initTimeBudget(limits, WHITE, ply);
    return timeBudget;
  }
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
      {10, 0, 0, 0, 20, 20},            // an exhausted clock leaves the minimum thinking time
      {1000, 0, 1, 0, 930, 930},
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

  assignText(options["Ponder"], "true");
  EXPECT_EQ(budgetFor(60000, 0, 0, 0).optimumTime, 1596);  // a quarter more
  EXPECT_EQ(budgetFor(60000, 0, 0, 0).maximumTime, 7909);
  assignText(options["Ponder"], "false");

  assignText(options["Minimum Thinking Time"], "500");
  EXPECT_EQ(budgetFor(10, 0, 0, 0).optimumTime, 500);
  assignText(options["Slow Mover"], "10");
  EXPECT_LT(budgetFor(60000, 0, 0, 0).optimumTime, plain.optimumTime);
}

TEST_F(TimeBudgetTest, NodeTimeModeCountsNodes) {
  assignText(options["nodestime"], "1000");
  SearchLimits limits;
  limits.timeLeft[BLACK] = 60000;
  limits.increment[BLACK] = 100;
  initTimeBudget(limits, BLACK, 1);
  EXPECT_EQ(timeBudget.availableNodes, 60000000);
  EXPECT_EQ(limits.timeLeft[BLACK], 60000000);
  EXPECT_EQ(limits.increment[BLACK], 100000);
  EXPECT_EQ(limits.nodesPerMs, 1000);
  EXPECT_EQ(limits.timeLeft[WHITE], 0);

  // The budget, not the clock, decides the next search.
  timeBudget.availableNodes = 5000000;
  SearchLimits next;
  next.timeLeft[BLACK] = 60000;
  initTimeBudget(next, BLACK, 3);
  EXPECT_EQ(next.timeLeft[BLACK], 5000000);

  resetNodeTimeBudget();
  EXPECT_EQ(timeBudget.availableNodes, 0);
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
    activeLimits() = limits;
    timeBudget.startTime = currentTimeMs() - c.elapsed;
    timeBudget.maximumTime = 1000;
    stopFlag = false;
    pollLimits();
    EXPECT_EQ(stopFlag.load(), c.stops) << c.name;
  }
}

TEST(CurrentTime, IsWallClockMilliseconds) {
  const int64_t now = currentTimeMs();
  EXPECT_GT(now, 1500000000000LL);  // after 2017
  EXPECT_GE(currentTimeMs(), now);
}

TEST(PlyWeight, FallsLateInTheGameAndStaysPositive) {
  EXPECT_GT(plyWeight(0), plyWeight(60));
  EXPECT_GT(plyWeight(60), plyWeight(200));
  EXPECT_GT(plyWeight(2000), 0.0);
  EXPECT_NEAR(plyWeight(58), std::pow(1 + std::exp(-0.4 / 7.64), -0.183), 1e-12);
}

}  // namespace
}  // namespace tarvolen
