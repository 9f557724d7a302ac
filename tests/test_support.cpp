#include "test_support.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

#include "board/bitboard.h"
#include "endgame/kpk.h"
#include "engine/notation.h"
#include "eval/eval_caches.h"
#include "eval/pawns.h"
#include "position/placement.h"
#include "position/board.h"

namespace tarvolen::testing {

void initTables() {
  static std::once_flag once;
  std::call_once(once, [] {
    initPlacementTables();
    initBitboards();
    initKeys();
    buildKpk();
    initConnectedBonus();
  });
}

std::string sharedPath(const std::string& relative) {
  return std::string(TARVOLEN_SOURCE_DIR) + "/../shared/" + relative;
}

namespace {
// Every test process fills the tables before its first test, whichever test
// runs alone.
class TablesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { initTables(); }
};
const ::testing::Environment* const tablesEnvironment =
    ::testing::AddGlobalTestEnvironment(new TablesEnvironment);
}  // namespace

bool sharedAvailable() {
  struct stat info;
  return stat(sharedPath("").c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

EvalCaches& evalCaches() {
  initTables();
  thread_local EvalCaches caches;
  return caches;
}

TestGame::TestGame(const std::string& fen, int ruleSet, const std::vector<std::string>& moves,
                   bool chess960) {
  initTables();
  const std::string refusal = setPosition(fen, chess960, Variant(ruleSet));
  EXPECT_EQ(refusal, "") << fen;
  playMoves(moves);
}

bool TestGame::play(const std::string& move) {
  const bool played = play(moveFromText(board(), move));
  EXPECT_TRUE(played) << move << " in " << board().toFen();
  return played;
}

bool TestGame::playMoves(const std::vector<std::string>& moves) {
  for (const std::string& move : moves)
    if (!play(move)) return false;
  return true;
}

}  // namespace tarvolen::testing
