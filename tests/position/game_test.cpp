// Replaying a game from its start position and moves rebuilds the Board the
// moves were played on, with one record per move.
#include "position/game.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/notation.h"
#include "test_support.h"

namespace tarvolen {
namespace {

TEST(Game, ReplayRebuildsThePositionOfTheMoves) {
  testing::initTables();
  struct Case {
    Variant variant;
    const char* start;
    std::vector<std::string> moves;
  };
  const Case cases[] = {
      {CHESS, initialFens[CHESS], {}},
      {CHESS, initialFens[CHESS], {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1g1"}},
      {CRAZYHOUSE, initialFens[CRAZYHOUSE], {"e2e4", "d7d5", "e4d5", "d8d5", "P@e4", "d5e4"}},
      {ATOMIC, initialFens[ATOMIC], {"e2e4", "d7d5", "e4d5", "g8f6"}},
      {THREE_CHECK, initialFens[THREE_CHECK], {"e2e4", "e7e5", "f1b5", "c7c6", "b5c6"}},
  };
  for (const Case& c : cases) {
    // The moves as the command loop plays them, one record each.
    GameRecords played(1);
    Board direct;
    direct.setFromFen(c.start, false, c.variant, &played.back());
    std::vector<Move> moves;
    for (const std::string& text : c.moves) {
      const Move m = moveFromText(direct, text);
      ASSERT_NE(m, NO_MOVE) << text;
      moves.push_back(m);
      played.emplace_back();
      direct.doMove(m, played.back(), direct.givesCheck(m));
    }
    // Replayed into records that held another game: they are emptied first.
    GameRecords records(5);
    Board replayed;
    replayGame(replayed, records, c.start, false, c.variant, moves);
    EXPECT_EQ(replayed.toFen(), direct.toFen()) << c.start;
    EXPECT_EQ(replayed.undoTop->positionHash, direct.undoTop->positionHash);
    EXPECT_EQ(records.size(), moves.size() + 1);
    EXPECT_EQ(replayed.undoTop, &records.back());
  }
}

}  // namespace
}  // namespace tarvolen
