// The text of search reports: values as centipawns or moves to mate, and the
// "info" lines of the root lines of a Worker, in particular of an iteration
// that the stop interrupted.
#include "engine/report.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>
#include <sstream>
#include <vector>
#include <string>

#include "endgame/kpk.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "eval/pawns.h"
#include "search/iteration_report.h"
#include "search/engine.h"
#include "search/search.h"
#include "search/time.h"
#include "search/tt.h"
#include "test_support.h"

namespace tarvolen {
namespace {

TEST(ValueText, CentipawnsAndMovesToMate) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {248, "cp 100"},
      {-1, "cp 0"},
      {500, "cp 201"},
      {31871, "cp 12851"},        // the largest tablebase win is no mate
      {-31871, "cp -12851"},
      {31872, "mate 64"},
      {mateIn(1), "mate 1"},
      {mateIn(3), "mate 2"},
      {mateIn(0), "mate 1"},      // a won game (mated in losers): given, never "mate 0"
      {matedIn(0), "mate 0"},     // the side to move is mated now
      {matedIn(1), "mate -1"},    // received, so negative
      {matedIn(2), "mate -1"},
      {matedIn(3), "mate -1"},
      {matedIn(4), "mate -2"},
      {-31872, "mate -64"},
      {-INFINITE_VALUE, "mate 0"},  // out of range values read as the nearest mate
      {INFINITE_VALUE, "mate 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(valueText(c.value), c.text) << c.value;
}

TEST(ValueText, SignOfTheMateCountFollowsTheValue) {
  for (Value v = TB_WIN_VALUE; v <= MATE_VALUE; ++v) {
    const std::string given = valueText(v), received = valueText(-v);
    ASSERT_EQ(given.rfind("mate ", 0), 0u) << v;
    EXPECT_GE(std::stoi(given.substr(5)), 1) << v;
    EXPECT_LE(std::stoi(received.substr(5)), v == MATE_VALUE ? 0 : -1) << -v;
  }
}

// pvReport on the MainWorker's own lines, set by hand.
class PvReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      testing::initTables();
      buildKpk();
      initSearchTables();
      initConnectedBonus();
    });
    engine = std::make_unique<Engine>();
    shared().timeBudget.startTime = currentTimeMs();

    MainWorker& main = mainWorker();
    main.board.setFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, CHESS,
                          &record_);
    main.rootLines.clear();
    for (const char* move : {"e2e4", "d2d4", "g1f3", "c2c4"})
      main.rootLines.emplace_back(moveFromText(main.board, move));
  }
  SharedSearch& shared() { return engine->shared(); }
  MainWorker& mainWorker() { return shared().mainWorker(); }

  void setLine(size_t i, Value score, Value previous) {
    mainWorker().rootLines[i].score = score;
    mainWorker().rootLines[i].previousScore = previous;
  }
  std::vector<std::string> report(Depth depth, int pvIndex, Value alpha = -INFINITE_VALUE,
                                  Value beta = INFINITE_VALUE) {
    mainWorker().pvIndex = pvIndex;
    std::vector<std::string> lines;
    std::string text = pvReport(iterationReport(mainWorker(), depth, alpha, beta));
    for (size_t start = 0; !text.empty();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return lines;
  }

  std::unique_ptr<Engine> engine;
  UndoRecord record_;
};

// The field of an info line that follows the word ("score" gives "cp 4" or "mate 2").
std::string fieldAfter(const std::string& line, const std::string& word) {
  const size_t at = line.find(" " + word + " ");
  if (at == std::string::npos) return "";
  const size_t start = at + word.size() + 2;
  const size_t firstEnd = line.find(' ', start);
  if (word != "score") return line.substr(start, firstEnd - start);
  return line.substr(start, line.find(' ', firstEnd + 1) - start);
}

TEST_F(PvReportTest, InterruptedLinesShowTheirLastFinishedScore) {
  // MultiPV 3, stopped while the second line was searched at depth 12: lines 2
  // and 3 still hold -INFINITE from failing low under the first line's search.
  shared().settings.multiPv = 3;
  setLine(0, 40, 30);
  setLine(1, -INFINITE_VALUE, 20);
  setLine(2, -INFINITE_VALUE, 10);
  const std::vector<std::string> lines = report(12, 1, 10, 50);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(fieldAfter(lines[0], "depth"), "12");
  EXPECT_EQ(fieldAfter(lines[0], "score"), "cp 16");
  EXPECT_EQ(fieldAfter(lines[1], "depth"), "11");
  EXPECT_EQ(fieldAfter(lines[1], "score"), "cp 8");
  EXPECT_EQ(lines[1].find("bound"), std::string::npos) << "no bound on an older score";
  EXPECT_EQ(fieldAfter(lines[2], "depth"), "11");
  EXPECT_EQ(fieldAfter(lines[2], "score"), "cp 4");
  for (const std::string& line : lines) EXPECT_EQ(line.find("mate"), std::string::npos) << line;
}

TEST_F(PvReportTest, LinesWithoutAnyFinishedScoreAreLeftOut) {
  struct Case {
    const char* name;
    Depth depth;
    int pvIndex;
    Value score0, previous0, score1, previous1;
    size_t shown;
  };
  const Case cases[] = {
      {"depth 1 not finished", 1, 0, -INFINITE_VALUE, -INFINITE_VALUE, -INFINITE_VALUE,
       -INFINITE_VALUE, 0},
      {"depth 1, second line not reached", 1, 0, 25, -INFINITE_VALUE, -INFINITE_VALUE,
       -INFINITE_VALUE, 1},
      {"depth 1, second line interrupted", 1, 1, 25, -INFINITE_VALUE, -INFINITE_VALUE,
       -INFINITE_VALUE, 1},
      {"depth 2, second line new at this depth", 2, 1, 25, 20, -INFINITE_VALUE, -INFINITE_VALUE,
       1},
      {"depth 2, both finished", 2, 1, 25, 20, 5, 0, 2},
  };
  shared().settings.multiPv = 2;
  for (const Case& c : cases) {
    setLine(0, c.score0, c.previous0);
    setLine(1, c.score1, c.previous1);
    const std::vector<std::string> lines = report(c.depth, c.pvIndex);
    EXPECT_EQ(lines.size(), c.shown) << c.name;
    for (const std::string& line : lines) EXPECT_EQ(line.find("mate"), std::string::npos) << line;
  }
}

TEST_F(PvReportTest, BoundsMarkOnlyTheLineBeingSearched) {
  setLine(0, 60, 30);
  EXPECT_NE(report(8, 0, 10, 50)[0].find("score cp 24 lowerbound"), std::string::npos);
  setLine(0, 10, 30);
  EXPECT_NE(report(8, 0, 10, 50)[0].find("score cp 4 upperbound"), std::string::npos);
  setLine(0, 30, 30);
  EXPECT_EQ(report(8, 0, 10, 50)[0].find("bound"), std::string::npos);
}

TEST_F(PvReportTest, ElapsedTimeIsNeverZeroOrNegative) {
  // A start time ahead of the clock must not make the nodes-per-second divide by zero.
  setLine(0, 30, 30);
  for (int64_t ahead : {0, 1, 5000}) {
    shared().timeBudget.startTime = currentTimeMs() + ahead;
    const std::vector<std::string> lines = report(3, 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GE(std::stoll(fieldAfter(lines[0], "time")), 1) << ahead;
    EXPECT_FALSE(fieldAfter(lines[0], "nps").empty());
  }
}

}  // namespace
}  // namespace tarvolen

namespace tarvolen {
namespace {

IterationReport reportOf(Depth depth, Value value, std::vector<Move> pv, uint64_t nodes,
                         ScoreBound bound = ScoreBound::EXACT) {
  IterationReport report;
  ReportedLine line;
  line.depth = depth;
  line.value = value;
  line.bound = bound;
  line.pv = std::move(pv);
  report.lines.push_back(line);
  report.nodes = nodes;
  report.elapsed = 1;
  return report;
}

// A report that shows the same lines as the last one written is held back;
// the last one held is written just before the best move, and a new search
// starts afresh.
TEST(UciReporter, RepeatedLinesAreHeldBackUntilTheBestMove) {
  testing::initTables();
  const Move a = Move(0x0C1C), b = Move(0x0D2D);
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  UciReporter reporter;
  reporter.iteration(reportOf(3, mateIn(3), {a, b}, 100));
  reporter.iteration(reportOf(4, mateIn(3), {a, b}, 200));
  reporter.iteration(reportOf(5, mateIn(3), {a, b}, 300));
  reporter.bestMove(a, b, false);
  // A new search: the same lines are written again, and a bound or another
  // line is always news.
  reporter.iteration(reportOf(3, mateIn(3), {a, b}, 100));
  reporter.iteration(reportOf(4, mateIn(3), {a, b}, 200, ScoreBound::LOWER));
  reporter.iteration(reportOf(5, mateIn(3), {a}, 300));
  reporter.iteration(reportOf(6, mateIn(3), {a}, 400));
  reporter.iteration(reportOf(7, 100, {a}, 500));
  reporter.bestMove(a, NO_MOVE, false);
  std::cout.rdbuf(saved);
  std::vector<std::string> depths;
  std::istringstream lines(sink.str());
  for (std::string line; std::getline(lines, line);)
    depths.push_back(line.rfind("bestmove", 0) == 0 ? "best" : line.substr(11, line.find(' ', 11) - 11));
  EXPECT_EQ(depths, (std::vector<std::string>{"3", "5", "best", "3", "4", "5", "7", "best"}))
      << sink.str();
}

}  // namespace
}  // namespace tarvolen
