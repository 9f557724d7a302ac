// "UCI_ShowWDL": the info lines carry "wdl W D L" after the score and its
// bound when it is on (a client reads the bound only right after the score),
// and nothing when it is off.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_process.h"
#include "engine/options.h"
#include "engine/report.h"
#include "engine/wdl_text.h"
#include "search/wdl.h"

namespace tarvolen {
namespace {

class ShowWdlTest : public ::testing::Test {
 protected:
  static IterationReport reportOf(Value value, ScoreBound bound) {
    IterationReport report;
    report.variant = ATOMIC;
    report.material = 40;
    ReportedLine line;
    line.value = value;
    line.bound = bound;
    report.lines.push_back(line);
    return report;
  }
};

TEST_F(ShowWdlTest, OffByDefault) {
  EXPECT_EQ(pvReport(reportOf(100, ScoreBound::EXACT)).find("wdl"), std::string::npos);
  EXPECT_EQ(noMovesReportText(0), "info depth 0 score cp 0");
}

TEST_F(ShowWdlTest, SharesFollowTheScoreOfEveryLine) {
  const WinDrawLoss model = winDrawLoss(ATOMIC, 500, 40);
  const std::string shares = " wdl " + std::to_string(model.win) + " " +
                             std::to_string(model.draw) + " " + std::to_string(model.loss);
  struct Case {
    Value value;
    ScoreBound bound;
    std::string expected;
  };
  const Case cases[] = {
      {500, ScoreBound::EXACT, "score cp 201" + shares + " nodes"},
      {500, ScoreBound::LOWER, "score cp 201 lowerbound" + shares + " nodes"},
      {mateIn(3), ScoreBound::EXACT, "score mate 2 wdl 1000 0 0 nodes"},
      {matedIn(2), ScoreBound::UPPER, "score mate -1 upperbound wdl 0 0 1000 nodes"},
  };
  for (const Case& c : cases) {
    const std::string text = pvReport(reportOf(c.value, c.bound), true);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  EXPECT_EQ(noMovesReportText(matedIn(0), true), "info depth 0 score mate 0 wdl 0 0 1000");
  EXPECT_EQ(noMovesReportText(0, true), "info depth 0 score cp 0 wdl 0 1000 0");
  EXPECT_EQ(pvReport(reportOf(500, ScoreBound::EXACT), false).find("wdl"), std::string::npos);
}

// The engine as a GUI drives it: the option turned on and off between
// searches, and during an infinite one with two threads (the change waits for
// the search, which it stops, so no line is written while the option changes).
TEST(UciProtocol, ShowWdlTurnsOnAndOffBetweenSearches) {
  auto run = testing::runEngineScript(
      "setoption name Threads value 2\nsetoption name UCI_ShowWDL value true\n"
      "position startpos\ngo depth 5\nisready\n"
      "setoption name UCI_ShowWDL value false\ngo depth 4\nisready\n"
      "setoption name UCI_ShowWDL value true\ngo infinite\n"
      "setoption name UCI_ShowWDL value false\ngo depth 3\n");
  int search = 0;
  int scored[4] = {0, 0, 0, 0}, shown[4] = {0, 0, 0, 0};
  for (const std::string& line : run.lines()) {
    if (line.rfind("bestmove", 0) == 0) ++search;
    if (search > 3 || line.find(" score ") == std::string::npos) continue;
    ++scored[search];
    if (line.find(" wdl ") != std::string::npos) ++shown[search];
  }
  ASSERT_EQ(search, 4) << run.out;
  EXPECT_GT(scored[0], 0) << run.out;
  EXPECT_EQ(shown[0], scored[0]) << run.out;
  EXPECT_EQ(shown[1], 0) << run.out;
  EXPECT_EQ(shown[2], scored[2]) << run.out;
  EXPECT_EQ(shown[3], 0) << run.out;
}

}  // namespace
}  // namespace tarvolen
