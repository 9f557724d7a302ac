// Move ordering: the stage order of the three selector forms on fixed
// positions, the capture, quiet and evasion scores, the partial quiet sort,
// and the statistics updates with their bounds.
#include "search/move_selector.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/notation.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "search/worker.h"
#include "test_support.h"

namespace tarvolen {
namespace {

constexpr int NODE = 4;  // index of the node's frame; frames 0..3 lie before it

Square sq(const char* text) { return makeSquare(text[0] - 'a', text[1] - '1'); }
Move mv(const char* text) { return makeMove(sq(text), sq(text + 2)); }

class MoveSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTables();
    stats = std::make_unique<SearchStatistics>();
    for (SearchFrame& f : frames) {
      f = SearchFrame{};
      f.pairRow = neutralPairRow(*stats);
    }
  }

  void setPosition(const std::string& fen, Variant variant = CHESS) {
    board.setFromFen(fen, false, variant, &record);
  }

  // Every move the selector hands out, as text separated by blanks.
  std::string drain(MoveSelector& selector, bool skipQuiets = false) {
    std::string out;
    for (Move m; (m = selector.nextMove(skipQuiets));)
      out += (out.empty() ? "" : " ") + moveText(m, false);
    // Exhausted selectors stay exhausted.
    EXPECT_EQ(selector.nextMove(skipQuiets), NO_MOVE);
    return out;
  }

  std::string drainMain(Move hashMove, Depth depth, bool skipQuiets = false) {
    MoveSelector selector(board, hashMove, depth, &frames[NODE], *stats);
    return drain(selector, skipQuiets);
  }

  void setHistory(const char* move, int value) {
    stats->history[board.toMove][sq(move)][sq(move + 2)] = value;
  }

  Board board;
  UndoRecord record;
  std::unique_ptr<SearchStatistics> stats;
  SearchFrame frames[NODE + 3];
};

// White: a winning capture (dxe4), a losing one (Nxg5, retaken by h6) and twelve quiets.
const char* const MIXED = "4k3/8/7p/6p1/4n3/3P1N2/8/4K3 w - - 0 1";

TEST_F(MoveSelectorTest, MainStagesRunHashCapturesKillersCounterQuietsLosingCaptures) {
  setPosition(MIXED);
  frames[NODE].killer1 = mv("f3d4");
  frames[NODE].killer2 = mv("e1d2");
  // The previous move put the black king on e8; its counter move is Nh4.
  frames[NODE - 1].move = mv("d8e8");
  stats->counterMoves[BLACK_KING][SQ_E8] = mv("f3h4");
  setHistory("f3e5", 500);
  setHistory("e1e2", 300);
  setHistory("d3d4", -100);

  EXPECT_EQ(drainMain(mv("e1f2"), 5),
            "e1f2 d3e4 f3d4 e1d2 f3h4 f3e5 e1e2 f3g1 f3d2 f3h2 e1d1 e1f1 d3d4 f3g5");
}

TEST_F(MoveSelectorTest, SkipQuietsCutsTheQuietListAtTheFirstNegativeScore) {
  setPosition(MIXED);
  frames[NODE].killer1 = mv("f3d4");
  frames[NODE].killer2 = mv("e1d2");
  frames[NODE - 1].move = mv("d8e8");
  stats->counterMoves[BLACK_KING][SQ_E8] = mv("f3h4");
  setHistory("f3e5", 500);
  setHistory("d3d4", -100);
  // Zero scores are still handed out; the negative one and all after it are not.
  EXPECT_EQ(drainMain(NO_MOVE, 5, true),
            "d3e4 f3d4 e1d2 f3h4 f3e5 f3g1 f3d2 f3h2 e1d1 e1f1 e1e2 e1f2 f3g5");

  // All quiets negative: killers and counter move only, then the losing capture.
  for (const char* m : {"d3d4", "f3g1", "f3d2", "f3h2", "f3d4", "f3h4", "f3e5", "e1d1", "e1f1",
                        "e1d2", "e1e2", "e1f2"})
    setHistory(m, -1);
  EXPECT_EQ(drainMain(NO_MOVE, 5, true), "d3e4 f3d4 e1d2 f3h4 f3g5");
}

TEST_F(MoveSelectorTest, ShallowNodesSortOnlyThePositiveQuiets) {
  setPosition(MIXED);
  setHistory("f3g1", 50);
  setHistory("f3h2", 50);
  setHistory("e1f1", 200);
  setHistory("d3d4", -100);
  // Below depth 3 the positive quiets are moved to the front by swaps and
  // sorted; the others stay in the order the swaps leave them.
  EXPECT_EQ(drainMain(NO_MOVE, 2),
            "d3e4 e1f1 f3g1 f3h2 f3d2 f3d4 f3h4 f3e5 e1d1 d3d4 e1d2 e1e2 e1f2 f3g5");
  // From depth 3 on the whole list is sorted, equal scores in generation order.
  EXPECT_EQ(drainMain(NO_MOVE, 3),
            "d3e4 e1f1 f3g1 f3h2 f3d2 f3d4 f3h4 f3e5 e1d1 e1d2 e1e2 e1f2 d3d4 f3g5");
}

TEST_F(MoveSelectorTest, UnusableHashMovesAndKillersAreFiltered) {
  setPosition(MIXED);
  // A hash move from another position is dropped and generation starts at once.
  MoveSelector collision(board, mv("a2a4"), 5, &frames[NODE], *stats);
  EXPECT_EQ(collision.stage(), STAGE_MAIN_CAPTURES_GEN);
  EXPECT_EQ(collision.hashMove(), NO_MOVE);

  // A killer equal to the hash move comes once, as the hash move; a killer
  // that is a capture or not pseudo-legal never comes as a killer.
  frames[NODE].killer1 = mv("e1f2");
  frames[NODE].killer2 = mv("e1e3");
  const std::string order = drainMain(mv("e1f2"), 5);
  EXPECT_EQ(order, "e1f2 d3e4 d3d4 f3g1 f3d2 f3h2 f3d4 f3h4 f3e5 e1d1 e1f1 e1d2 e1e2 f3g5");

  frames[NODE].killer1 = mv("d3e4");
  frames[NODE].killer2 = NO_MOVE;
  EXPECT_EQ(drainMain(NO_MOVE, 5),
            "d3e4 d3d4 f3g1 f3d2 f3h2 f3d4 f3h4 f3e5 e1d1 e1f1 e1d2 e1e2 e1f2 f3g5");
}

// Every form hands out each generated move exactly once, hash move and killers included.
TEST_F(MoveSelectorTest, MainSelectorIsAPermutationOfThePseudoLegalMoves) {
  struct Case {
    Variant variant;
    const char* fen;
  };
  const Case cases[] = {
      {CHESS, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
      {CHESS, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
      {CRAZYHOUSE, "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R[Pn] w KQkq - 0 1"},
      {ATOMIC, "rnbqkb1r/pppppppp/5n2/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 1 2"},
      {KING_OF_THE_HILL, "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3"},
      {HORDE, "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1"},
      {RACING_KINGS, "8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1"},
      {THREE_CHECK, "rnbqkbnr/ppp2ppp/8/3pp3/4P3/5Q2/PPPP1PPP/RNB1KBNR w KQkq - 2+3 0 3"},
      {LOSERS, "rnbqkbnr/pppp1ppp/8/4p3/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2"},
  };
  for (const Case& c : cases) {
    setPosition(c.fen, c.variant);
    ScoredMove buffer[MOVE_BUFFER_SIZE];
    std::multiset<Move> expected;
    for (ScoredMove *it = buffer, *end = generateMoves(board, ALL_PSEUDO, buffer); it != end; ++it)
      expected.insert(it->move);
    ASSERT_FALSE(expected.empty()) << c.fen;
    // The hash move and the killers are found in the list, not added to it.
    const Move hashMove = LegalMoveList(board).begin()->move;
    frames[NODE].killer1 = *expected.rbegin();
    frames[NODE].killer2 = *expected.begin();
    for (Depth depth : {1, 6}) {
      MoveSelector selector(board, hashMove, depth, &frames[NODE], *stats);
      std::multiset<Move> handed;
      for (Move m; (m = selector.nextMove());) handed.insert(m);
      EXPECT_EQ(handed, expected) << c.fen << " depth " << depth;
    }
  }
}

TEST_F(MoveSelectorTest, EvasionCapturesPrecedeEveryQuietEvasion) {
  // The black pawn on d2 checks; the queen takes it before the king does.
  setPosition("4k3/8/8/8/8/8/3p4/3QK3 w - - 0 1");
  setHistory("e1f2", 10368);
  setHistory("e1e2", 100);
  EXPECT_EQ(drainMain(NO_MOVE, 5), "d1d2 e1d2 e1f2 e1e2 e1f1");
  // The hash move leads and is not repeated.
  EXPECT_EQ(drainMain(mv("e1f1"), 5), "e1f1 d1d2 e1d2 e1f2 e1e2");
  MoveSelector selector(board, NO_MOVE, 5, &frames[NODE], *stats);
  EXPECT_EQ(selector.stage(), STAGE_EVASIONS_GEN);
}

TEST_F(MoveSelectorTest, CutSelectorKeepsCapturesReachingTheThreshold) {
  setPosition(MIXED);
  struct Case {
    Move hashMove;
    Value threshold;
    int stage;
    const char* expected;
  };
  const Case cases[] = {
      {NO_MOVE, 0, STAGE_CUT_CAPTURES_GEN, "d3e4"},
      {NO_MOVE, 800, STAGE_CUT_CAPTURES_GEN, ""},
      {NO_MOVE, -600, STAGE_CUT_CAPTURES_GEN, "d3e4 f3g5"},
      {mv("e1f2"), -600, STAGE_CUT_CAPTURES_GEN, "d3e4 f3g5"},  // not a capture
      {mv("f3g5"), 0, STAGE_CUT_CAPTURES_GEN, "d3e4"},          // below the threshold
      {mv("f3g5"), -600, STAGE_CUT_HASH_MOVE, "f3g5 d3e4"},
  };
  for (const Case& c : cases) {
    MoveSelector selector(board, c.hashMove, c.threshold);
    EXPECT_EQ(selector.stage(), c.stage) << c.threshold;
    EXPECT_EQ(drain(selector), c.expected) << c.threshold;
  }
}

TEST_F(MoveSelectorTest, QuiescenceFormsByDepth) {
  // White can take on d5 three ways and on b5 once; Qh5 is the only quiet check.
  setPosition("4k3/8/8/1n1p4/2P1P3/8/8/3QK3 w - - 0 1");
  struct Case {
    Depth depth;
    Move hashMove;
    int stage;
    const char* expected;
  };
  const Case cases[] = {
      {0, NO_MOVE, STAGE_QCHECK_CAPTURES_GEN, "c4b5 c4d5 e4d5 d1d5 d1h5"},
      {0, mv("d1h5"), STAGE_QCHECK_HASH_MOVE, "d1h5 c4b5 c4d5 e4d5 d1d5"},
      {-1, NO_MOVE, STAGE_QPLAIN_CAPTURES_GEN, "c4b5 c4d5 e4d5 d1d5"},
      {-4, mv("d1d5"), STAGE_QPLAIN_HASH_MOVE, "d1d5 c4b5 c4d5 e4d5"},
      // Only recaptures on d5, in score order; the hash move gets no precedence.
      {-5, mv("d1d5"), STAGE_QRECAPTURE_GEN, "c4d5 e4d5 d1d5"},
      {-9, mv("e1f2"), STAGE_QRECAPTURE_GEN, "c4d5 e4d5 d1d5"},
  };
  for (const Case& c : cases) {
    MoveSelector selector(board, c.hashMove, c.depth, SQ_D5, *stats);
    EXPECT_EQ(selector.stage(), c.stage) << c.depth;
    EXPECT_EQ(drain(selector), c.expected) << c.depth;
  }
}

// Captures of equal victims are ordered by the rule set's tie-break: the rank
// of the destination, the distance to the nearer king in crazyhouse, the
// distance from rank 8 in racingkings.
TEST_F(MoveSelectorTest, CaptureScoresFollowTheRuleSet) {
  struct Case {
    Variant variant;
    const char* fen;
    const char* expected;
  };
  const Case cases[] = {
      // The knight on a3 is farther from black's camp than the one on d7: taken first.
      {CHESS, "4k3/3n3R/8/8/8/n7/8/R3K3 w - - 0 1", "a1a3 h7d7"},
      // Crazyhouse: the knight next to the black king is taken first.
      {CRAZYHOUSE, "4k3/3n3R/8/8/8/n7/8/R3K3[] w - - 0 1", "h7d7 a1a3"},
      // Racingkings: the capture nearer to rank 8 comes first, for white too.
      {CHESS, "8/8/3n4/k7/3R4/8/3n4/7K w - - 0 1", "d4d2 d4d6"},
      {RACING_KINGS, "8/8/3n4/k7/3R4/8/3n4/7K w - - 0 1", "d4d6 d4d2"},
  };
  for (const Case& c : cases) {
    setPosition(c.fen, c.variant);
    ScoredMove buffer[MOVE_BUFFER_SIZE];
    std::set<Move> captures;
    for (ScoredMove *it = buffer, *end = generateMoves(board, TACTICAL, buffer); it != end; ++it)
      if (board.isCapture(it->move)) captures.insert(it->move);
    MoveSelector selector(board, NO_MOVE, -1, NO_SQUARE, *stats);
    std::string order;
    for (Move m; (m = selector.nextMove());)
      if (captures.count(m)) order += (order.empty() ? "" : " ") + moveText(m, false);
    EXPECT_EQ(order, c.expected) << c.fen;
  }
}

// ------------------------------------------------------------ statistics

TEST_F(MoveSelectorTest, HistoryBonusAndBounds) {
  EXPECT_EQ(historyBonus(1), 1);
  EXPECT_EQ(historyBonus(2), 6);
  EXPECT_EQ(historyBonus(17), 321);
  EXPECT_EQ(historyBonus(18), 0);

  int32_t entry = 10368;
  updateHistoryEntry(entry, 321);
  EXPECT_EQ(entry, 10368);
  entry = -10368;
  updateHistoryEntry(entry, -321);
  EXPECT_EQ(entry, -10368);
  int32_t pair = 29952;
  updatePairEntry(pair, 321);
  EXPECT_EQ(pair, 29952);

  std::mt19937 random(7);
  int32_t history = 0;
  int32_t row = 0;
  for (int i = 0; i < 20000; ++i) {
    const int bonus = int(random() % 643) - 321;
    updateHistoryEntry(history, bonus);
    updatePairEntry(row, bonus);
    ASSERT_LE(std::abs(history), 10368);
    ASSERT_LE(std::abs(row), 29952);
  }
}

TEST_F(MoveSelectorTest, QuietSuccessUpdatesKillersHistoryCounterAndPairRows) {
  setPosition(MIXED);
  SearchFrame* node = &frames[NODE];
  // Frames 1 and 4 plies back hold real moves with their rows; 2 back is a null move.
  frames[NODE - 1].move = mv("d8e8");
  frames[NODE - 1].pairRow = &stats->pairHistory[BLACK_KING][SQ_E8];
  frames[NODE - 2].move = NULL_MOVE;
  frames[NODE - 4].move = mv("b1c3");
  frames[NODE - 4].pairRow = &stats->pairHistory[WHITE_KNIGHT][SQ_C3];
  node->killer1 = mv("e1d1");

  const Move best = mv("f3e5");
  const Move earlier[] = {mv("f3g1"), mv("e1f2")};
  const int bonus = historyBonus(5);
  recordQuietSuccess(*stats, board, node, best, earlier, 2, bonus);

  EXPECT_EQ(node->killer1, best);
  EXPECT_EQ(node->killer2, mv("e1d1"));
  EXPECT_EQ(stats->counterMoves[BLACK_KING][SQ_E8], best);
  EXPECT_EQ(stats->history[WHITE][SQ_F3][SQ_E5], 32 * bonus);
  EXPECT_EQ(stats->history[WHITE][SQ_F3][SQ_G1], -32 * bonus);
  EXPECT_EQ(stats->history[WHITE][SQ_E1][SQ_F2], -32 * bonus);
  EXPECT_EQ(stats->pairHistory[BLACK_KING][SQ_E8][WHITE_KNIGHT][SQ_E5], 32 * bonus);
  EXPECT_EQ(stats->pairHistory[WHITE_KNIGHT][SQ_C3][WHITE_KNIGHT][SQ_E5], 32 * bonus);
  EXPECT_EQ(stats->pairHistory[BLACK_KING][SQ_E8][WHITE_KING][SQ_F2], -32 * bonus);
  // The neutral row behind the null move never changes.
  EXPECT_EQ((*neutralPairRow(*stats))[WHITE_KNIGHT][SQ_E5], 0);

  // The same move again keeps the second killer; after a null move no counter move is kept.
  recordQuietSuccess(*stats, board, node, best, nullptr, 0, bonus);
  EXPECT_EQ(node->killer2, mv("e1d1"));
  frames[NODE - 1].move = NULL_MOVE;
  stats->counterMoves[EMPTY][SQ_B1] = NO_MOVE;
  recordQuietSuccess(*stats, board, node, mv("f3d2"), nullptr, 0, bonus);
  EXPECT_EQ(node->killer1, mv("f3d2"));
  EXPECT_EQ(node->killer2, best);
  EXPECT_EQ(stats->counterMoves[EMPTY][SQ_B1], NO_MOVE);
  EXPECT_EQ(stats->counterMoves[BLACK_KING][SQ_E8], best);
}

TEST_F(MoveSelectorTest, DropsShareOneHistoryOrigin) {
  setPosition("4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", CRAZYHOUSE);
  const Move drop = makeDrop(WHITE_KNIGHT, SQ_D4);
  recordQuietSuccess(*stats, board, &frames[NODE], drop, nullptr, 0, historyBonus(1));
  EXPECT_EQ(stats->history[WHITE][64][SQ_D4], 32);
}

}  // namespace
}  // namespace tarvolen
