// Game endings of every rule set, the worth of having no legal move, and the
// draws by the fifty-move rule and by repetition.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "board/bitboard.h"
#include "movegen/draw.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::TestGame;

constexpr int PLY = 5;
constexpr Value DRAW = -7;  // a contempt-shifted draw value, told apart from 0

class OutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

enum Expect { GOES_ON, WIN, LOSS, DRAWN };

struct EndCase {
  Variant variant;
  const char* fen;
  Expect expected;
};

TEST_F(OutcomeTest, RuleSetEndings) {
  const EndCase cases[] = {
      {CHESS, "4k3/8/8/4K3/8/8/8/8 b - - 0 1", GOES_ON},
      {CRAZYHOUSE, "4k3/8/8/4K3/8/8/8/8[] b - - 0 1", GOES_ON},
      // A king on the hill wins; the side then to move has lost.
      {KING_OF_THE_HILL, "4k3/8/8/4K3/8/8/8/8 b - - 0 1", LOSS},
      {KING_OF_THE_HILL, "4k3/8/8/8/3K4/8/8/8 w - - 0 1", WIN},
      {KING_OF_THE_HILL, "4k3/8/8/8/8/4K3/8/8 w - - 0 1", GOES_ON},
      // Three checks.
      {THREE_CHECK, "4k3/8/8/8/8/8/8/4K3 w - - 1+1 0 1", GOES_ON},
      {THREE_CHECK, "4k3/8/8/8/8/8/8/4K3 b - - 0+1 0 1", LOSS},
      {THREE_CHECK, "4k3/8/8/8/8/8/8/4K3 w - - 0 1 +3+1", WIN},
      // Horde: the kingless side that has lost everything is to move and lost.
      {HORDE, "4k3/8/8/8/8/8/8/8 w - - 0 1", LOSS},
      {HORDE, "4k3/8/8/8/8/8/8/P7 w - - 0 1", GOES_ON},
      {HORDE, "4K3/8/8/8/8/8/8/8 b - - 0 1", LOSS},
      // Giveaway: losing every piece wins.
      {GIVEAWAY, "8/8/8/8/8/8/8/k7 w - - 0 1", WIN},
      {GIVEAWAY, "8/8/8/8/8/8/8/k7 b - - 0 1", LOSS},
      {SUICIDE, "8/8/8/8/8/8/8/k6P b - - 0 1", GOES_ON},
      // Atomic: an exploded king loses.
      {ATOMIC, "8/8/8/8/8/8/8/4K3 b - - 0 1", LOSS},
      {ATOMIC, "8/8/8/8/8/8/8/4K3 w - - 0 1", WIN},
      {ATOMIC, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", GOES_ON},
      // Losers: the side left with a bare king wins.
      {LOSERS, "4k3/8/8/8/8/8/8/4K2R b - - 0 1", WIN},
      {LOSERS, "4k3/8/8/8/8/8/8/4K2R w - - 0 1", LOSS},
      {LOSERS, "4k2r/8/8/8/8/8/8/4K2R w - - 0 1", GOES_ON},
      // Racing kings: black may still draw by reaching rank 8 at once.
      {RACING_KINGS, "7K/k7/8/8/8/8/8/8 b - - 0 1", GOES_ON},
      {RACING_KINGS, "7K/8/k7/8/8/8/8/8 b - - 0 1", LOSS},
      {RACING_KINGS, "7K/k1N5/8/8/8/8/8/1R6 b - - 0 1", LOSS},
      {RACING_KINGS, "n6K/k7/8/8/8/8/8/1R6 b - - 0 1", LOSS},
      {RACING_KINGS, "n6K/k7/8/8/8/8/8/8 b - - 0 1", GOES_ON},
      {RACING_KINGS, "k6K/8/8/8/8/8/8/8 w - - 0 1", DRAWN},
      {RACING_KINGS, "k6K/8/8/8/8/8/8/8 b - - 0 1", DRAWN},
      {RACING_KINGS, "k7/8/8/8/8/8/6K1/8 w - - 0 1", LOSS},
      {RACING_KINGS, "k7/6K1/8/8/8/8/8/8 w - - 0 1", LOSS},
      {RACING_KINGS, "7K/8/8/8/8/8/k7/8 b - - 0 1", LOSS},
      {RACING_KINGS, "8/k6K/8/8/8/8/8/8 w - - 0 1", GOES_ON},
  };
  for (const EndCase& c : cases) {
    UndoRecord record{};
    Board board;
    board.setFromFen(c.fen, false, c.variant, &record);
    const std::string where = std::string(variantNames[c.variant]) + " " + c.fen;
    EXPECT_EQ(board.ruleSetGameOver(), c.expected != GOES_ON) << where;
    if (c.expected == GOES_ON) continue;
    const Value expected = c.expected == WIN ? mateIn(PLY) : c.expected == LOSS ? matedIn(PLY) : DRAW;
    EXPECT_EQ(board.ruleSetOutcomeValue(PLY, DRAW), expected) << where;
  }
}

TEST_F(OutcomeTest, KingOnGoal) {
  UndoRecord record{};
  Board board;
  board.setFromFen("7K/k7/8/8/8/8/8/8 b - - 0 1", false, RACING_KINGS, &record);
  EXPECT_TRUE(board.kingOnGoal(WHITE));
  EXPECT_FALSE(board.kingOnGoal(BLACK));
}

TEST_F(OutcomeTest, NoLegalMoveValues) {
  struct Case {
    Variant variant;
    const char* fen;
    Value stalemated, mated;
  };
  const Case cases[] = {
      {CHESS, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", DRAW, matedIn(PLY)},
      {CRAZYHOUSE, "7k/5Q2/6K1/8/8/8/8/8[] b - - 0 1", DRAW, matedIn(PLY)},
      {GIVEAWAY, "8/8/8/8/8/1p6/1P6/8 w - - 0 1", mateIn(PLY), matedIn(PLY)},
      // Suicide counts the pieces: fewer wins, more loses, as many draws.
      {SUICIDE, "8/8/8/8/8/1p6/1P6/8 w - - 0 1", DRAW, matedIn(PLY)},
      {SUICIDE, "8/8/8/2p5/p7/Pp6/1P6/8 w - - 0 1", mateIn(PLY), matedIn(PLY)},
      {SUICIDE, "8/8/8/2p5/p7/Pp6/1P6/8 b - - 0 1", matedIn(PLY), matedIn(PLY)},
      {SUICIDE, "8/8/8/1p6/p7/Pp6/PP6/8 w - - 0 1", DRAW, matedIn(PLY)},
      // Losers: being mated or stalemated wins.
      {LOSERS, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", mateIn(PLY), mateIn(PLY)},
      {ATOMIC, "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", DRAW, matedIn(PLY)},
      {RACING_KINGS, "8/8/8/8/8/8/8/K6k w - - 0 1", DRAW, matedIn(PLY)},
  };
  for (const Case& c : cases) {
    UndoRecord record{};
    Board board;
    board.setFromFen(c.fen, false, c.variant, &record);
    EXPECT_EQ(board.valueWhenStalemated(PLY, DRAW), c.stalemated) << variantNames[c.variant] << " " << c.fen;
    EXPECT_EQ(board.valueWhenMated(PLY), c.mated) << variantNames[c.variant] << " " << c.fen;
  }
}

TEST_F(OutcomeTest, FiftyMoveRule) {
  struct Case {
    const char* fen;
    bool drawn;
  };
  const Case cases[] = {
      {"6k1/5ppp/8/8/8/8/8/R5K1 b - - 100 80", true},
      {"6k1/5ppp/8/8/8/8/8/R5K1 b - - 99 80", false},
      // Mate on the hundredth reversible ply is a mate, not a draw.
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", false},
      {"R5k1/5pp1/8/8/8/8/8/6K1 b - - 100 80", true},
  };
  for (const Case& c : cases) {
    UndoRecord record{};
    Board board;
    board.setFromFen(c.fen, false, CHESS, &record);
    EXPECT_EQ(isDraw(board, 0), c.drawn) << c.fen;
  }
}

TEST_F(OutcomeTest, RepetitionInsideAndBeforeTheRoot) {
  TestGame game(initialFens[CHESS], CHESS);
  game.playMoves({"g1f3", "g8f6", "f3g1", "f6g8"});
  // The first occurrence lies after the root when the search started a ply earlier.
  EXPECT_TRUE(isDraw(game.board(), 5));
  // Repeated once before the root: not yet a draw.
  EXPECT_FALSE(isDraw(game.board(), 4));
  EXPECT_FALSE(isDraw(game.board(), 0));
  game.playMoves({"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_TRUE(isDraw(game.board(), 0));
  // The knight's square after one move has been seen twice before as well.
  game.play("g1f3");
  EXPECT_TRUE(isDraw(game.board(), 0));
}

TEST_F(OutcomeTest, RepetitionWindow) {
  // A capture ends the look-back in chess, but not in crazyhouse, where the
  // pieces come back as drops.
  const char* line[] = {"c3d5", "f6d5", "N@c3", "N@f6"};
  TestGame crazyhouse("4k3/8/5n2/3n4/8/2N5/8/4K3[] w - - 0 1", CRAZYHOUSE);
  for (const char* text : line) crazyhouse.play(std::string(text));
  EXPECT_TRUE(isDraw(crazyhouse.board(), 5));
  EXPECT_FALSE(isDraw(crazyhouse.board(), 4));

  TestGame loop("4k3/8/5n2/3n4/8/2N5/8/4K3[] w - - 0 1", LOOP);
  for (const char* text : line) loop.play(std::string(text));
  EXPECT_TRUE(isDraw(loop.board(), 5));

  // A null move cuts the look-back: the start position comes back, but only
  // across two passes. Null moves are the search's, made on a Board of its own.
  TestGame game(initialFens[CHESS], CHESS, {"g1f3"});
  Board board = game.board();
  std::deque<UndoRecord> searched(3);
  board.doNullMove(searched[0]);
  const Move back = makeMove(SQ_F3, SQ_G1);
  board.doMove(back, searched[1], board.givesCheck(back));
  board.doNullMove(searched[2]);
  EXPECT_EQ(board.undoTop->positionHash, game.records()->front().positionHash);
  EXPECT_FALSE(isDraw(board, 5));
}

}  // namespace
}  // namespace tarvolen
