// The accumulators a search keeps for its line: after every move, undo, null
// move and sibling of a search-like walk, in every rule set, the accumulator
// the cache builds from the moves' piece changes equals a fresh one.
#include "eval/accumulator_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "movegen/movegen.h"
#include "test_support.h"

namespace tarvolen {
namespace {

class AccumulatorCacheTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::initTables(); }

  // Compares the cache's accumulator of the board with a refresh.
  void expectFresh(const Board& board) {
    const nnue::Accumulator& kept = cache.accumulatorOf(network, board);
    nnue::Accumulator fresh;
    network.refresh(board, fresh);
    ASSERT_TRUE(kept == fresh) << board.toFen();
    // The evaluation adds the extra inputs (pockets, checks) of this board,
    // never those of the board the kept accumulator was made on.
    ASSERT_EQ(cache.evaluate(network, board), network.evaluate(fresh, board, nnue::Path::SCALAR))
        << board.toFen();
    ++checked;
  }

  // A depth-first walk like a search's: a few random moves a node, each
  // evaluated after the move, its siblings on the same record, a null move now
  // and then, and the node itself evaluated again after its children.
  void walk(Board& board, int depth, std::mt19937& random) {
    expectFresh(board);
    if (depth == 0) return;
    const LegalMoveList moves(board);
    if (moves.size() == 0) return;
    UndoRecord record;
    for (int tries = 0; tries < 3; ++tries) {
      const Move m = moves.moves[random() % moves.size()].move;
      board.doMove(m, record, board.givesCheck(m));
      walk(board, depth - 1, random);
      board.undoMove(m);
    }
    if (!board.inCheck() && random() % 3 == 0) {
      board.doNullMove(record);
      walk(board, depth - 1, random);
      board.undoNullMove();
    }
    expectFresh(board);
  }

  // A game of random moves in every rule set, with search-like walks from
  // several of its positions.
  void walkEveryRuleSet() {
    std::vector<int> all;
    for (int v = 0; v < VARIANT_COUNT; ++v) all.push_back(v);
    walkRuleSets(all);
  }
  void walkRuleSets(const std::vector<int>& ruleSets);

  nnue::Network network = nnue::builtinNetwork();
  AccumulatorCache cache;
  int checked = 0;
};

TEST_F(AccumulatorCacheTest, KeptAccumulatorsEqualFreshOnesInEveryRuleSet) {
  // Both input layouts: with the mirror by the king's wing, a king crossing
  // the middle ends the chain of kept accumulators.
  for (bool mirrored : {false, true}) {
    network = testing::networkInLayout(nnue::builtinNetwork(), mirrored);
    cache.clear();
    checked = 0;
    walkEveryRuleSet();
    EXPECT_GT(checked, 5000) << mirrored;
  }
}

// The networks with the extras of pockets (crazyhouse, bughouse, loop) and of
// checks given (threecheck), in both layouts: the kept accumulators and the
// evaluations with them equal fresh ones through the same walks, where drops,
// captures into the hand and checks change the extras from move to move.
TEST_F(AccumulatorCacheTest, NetworksWithExtraInputsScoreKeptAccumulatorsAsFreshOnes) {
  struct Case {
    nnue::InputSet set;
    std::vector<int> ruleSets;
  };
  const Case cases[] = {{nnue::InputSet::POCKETS, {CRAZYHOUSE, BUGHOUSE, LOOP}},
                        {nnue::InputSet::CHECKS, {THREE_CHECK}}};
  for (const Case& c : cases)
    for (bool mirrored : {false, true}) {
      network = testing::networkWithInputs(nnue::builtinNetwork(), c.set, mirrored, 3, 200);
      cache.clear();
      checked = 0;
      walkRuleSets(c.ruleSets);
      EXPECT_GT(checked, 300 * int(c.ruleSets.size())) << mirrored;
    }
}

void AccumulatorCacheTest::walkRuleSets(const std::vector<int>& ruleSets) {
  std::mt19937 random(2027);
  for (int v : ruleSets) {
    // A game of random moves, with a search-like walk from several of its positions.
    std::vector<UndoRecord> game(200);
    Board board;
    board.setFromFen(initialFens[v], false, v, &game[0]);
    for (int ply = 1; ply < 60; ++ply) {
      const LegalMoveList moves(board);
      if (moves.size() == 0) break;
      if (ply % 6 == 0) walk(board, 3, random);
      const Move m = moves.moves[random() % moves.size()].move;
      board.doMove(m, game[ply], board.givesCheck(m));
      expectFresh(board);
    }
  }
}

TEST_F(AccumulatorCacheTest, AnotherNetworkOrAClearedCacheIsNeverServedOldAccumulators) {
  UndoRecord record;
  Board board;
  board.setFromFen(initialFens[CHESS], false, CHESS, &record);
  expectFresh(board);
  // A network with other weights at the same address would need a clear;
  // a second network object is told apart by its address.
  nnue::Network other = network;
  nnue::Accumulator fromOther;
  other.refresh(board, fromOther);
  EXPECT_TRUE(cache.accumulatorOf(other, board) == fromOther);
  cache.clear();
  expectFresh(board);
}

}  // namespace
}  // namespace tarvolen
