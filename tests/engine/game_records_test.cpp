// The game position of the command loop against the commands that search
// other positions: "bench" and "perft" after a "go" must leave the loop's
// Board and its move records as they were (the sanitizer build of this test
// runs the engine built with AddressSanitizer, which catches a freed record).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine_process.h"

namespace tarvolen {
namespace {

using testing::runEngineScript;

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  return found;
}

TEST(GameRecords, GamePositionSurvivesBenchAndPerft) {
  // The kings have walked away and back: no castling rights are left.
  const std::string position =
      "position fen r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1 moves e1f1 e8f8 f1e1 f8e8\n";
  const std::string expectedFen = "Fen: r3k2r/8/8/8/8/8/8/R3K2R w - - 4 3";
  const char* interludes[] = {
      "bench 16 1 1 current depth\n",
      "bench all 16 1 1 current\n",
      "perft 2\n",
      "bench 16 2 3 current depth\ngo depth 2\nbench 16 1 1 current nodes\n",
  };
  for (const char* interlude : interludes) {
    const testing::EngineRun run = runEngineScript(
        position + "go depth 1\n" + interlude + "d\ngo depth 1 searchmoves e1g1\nquit\n");
    ASSERT_EQ(run.status, 0) << interlude << run.err;
    const std::vector<std::string> lines = run.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), expectedFen), lines.end())
        << interlude << run.out;
    const std::vector<std::string> best = linesStartingWith(lines, "bestmove ");
    ASSERT_FALSE(best.empty()) << interlude;
    EXPECT_EQ(best.back().find("e1g1"), std::string::npos) << "castled without the right";
    EXPECT_EQ(linesStartingWith(lines, "info string No legal move among the searchmoves").size(),
              1u)
        << interlude << run.out;
  }
}

TEST(GameRecords, SearchMovesThatMatchNothingSearchAllMoves) {
  const testing::EngineRun run =
      runEngineScript("position startpos\ngo depth 2 searchmoves zzzz\nquit\n");
  const std::vector<std::string> lines = run.lines();
  EXPECT_EQ(linesStartingWith(lines, "info string No legal move among the searchmoves").size(),
            1u)
      << run.out;
  const std::vector<std::string> best = linesStartingWith(lines, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << run.out;
  EXPECT_NE(best[0], "bestmove (none)");
}

}  // namespace
}  // namespace tarvolen
