// The main and quiescence searches: the start-up tables, the draw scores, the
// values of finished games, mates and stalemates per rule set, the node-check
// countdown, single rules of both searches on fixed positions, and short
// mates of several rule sets solved at fixed depth.
#include "search/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/notation.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "movegen/game.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "search/move_selector.h"
#include "search/shared_search.h"
#include "search/tt.h"
#include "search/worker.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// One Worker searching positions directly, without an engine's threads and
// iteration loop: frames around the root, root lines, a clean hash table.
class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::initTables();
    initSearchTables();
  }

  void SetUp() override {
    table.setSizeMegabytes(16);
    worker = std::make_unique<MainWorker>(shared);
    shared.workers = {worker.get()};
    shared.stop = false;
    // No clock: only an explicit node limit may stop these searches.
    shared.limits = SearchLimits();
    shared.limits.infinite = 1;
    setDrawScores(shared.drawScore, WHITE, 0);
  }

  void TearDown() override {
    shared.limits = SearchLimits();
    shared.stop = false;
  }

  void setPosition(const std::string& fen, Variant variant) {
    EXPECT_EQ(game.setPosition(fen, false, variant), "") << fen;
    Board& board = worker->board;
    board = game.board();
    worker->rootLines.clear();
    for (const ScoredMove& sm : LegalMoveList(board)) worker->rootLines.emplace_back(sm.move);
    clearFrames();
  }

  void clearFrames() {
    std::memset(static_cast<void*>(frames), 0, sizeof(frames));
    for (SearchFrame& f : frames) f.pairRow = neutralPairRow(*worker->statistics);
    for (int i = 0; i < FRAME_COUNT; ++i) frames[i].pvLine = lines[i];
  }

  // Iterative deepening to the depth, full window, as the iteration loop does
  // it for one line. Returns the best root line.
  const RootLine& searchTo(Depth depth) {
    setDrawScores(shared.drawScore, worker->board.toMove, 0);
    for (Depth d = 1; d <= depth && !shared.stop; ++d) {
      worker->pvIndex = 0;
      for (RootLine& line : worker->rootLines) line.previousScore = line.score;
      searchNode<PV_NODE>(*worker, &frames[ROOT_FRAME], -INFINITE_VALUE, INFINITE_VALUE, d, false,
                          false);
      std::stable_sort(worker->rootLines.begin(), worker->rootLines.end(),
                       [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
    }
    return worker->rootLines[0];
  }

  // A frame whose node lies at the given ply (its previous frame has ply - 1).
  SearchFrame* frameAtPly(int ply) {
    SearchFrame* frame = &frames[ROOT_FRAME + 2];
    (frame - 1)->ply = ply - 1;
    return frame;
  }

  Board& board() { return worker->board; }

  // The state an engine would share with its Workers: here with this one only.
  HashTable table;
  Tablebases tablebases;
  SharedSearch shared{table, tablebases};
  std::unique_ptr<MainWorker> worker;
  // The position searched and its records; the Worker's Board is a copy.
  Game game;
  SearchFrame frames[FRAME_COUNT];
  Move lines[FRAME_COUNT][PLY_LIMIT + 2];
};

// ------------------------------------------------------------ start-up tables

TEST_F(SearchTest, LateMoveCountsMatchTheirFormula) {
  const int expected[2][16] = {
      {2, 3, 5, 7, 11, 16, 21, 28, 35, 42, 51, 60, 70, 80, 91, 103},
      {3, 5, 8, 12, 18, 25, 33, 42, 52, 62, 74, 87, 101, 115, 131, 147},
  };
  for (int improving = 0; improving < 2; ++improving)
    for (int d = 0; d < 16; ++d)
      EXPECT_EQ(LateMoveCounts[improving][d], expected[improving][d]) << d;
}

TEST_F(SearchTest, ReductionTableSamples) {
  struct Case {
    int depth, moves;
    int nonPvImproving, nonPvFalling, pvEither;
  };
  // r = round(ln d * ln m / 1.95); PV r - 1 (not below 0); non-PV +1 when
  // the evaluation is falling and r >= 2.
  const Case cases[] = {
      {1, 40, 0, 0, 0},    // ln 1 = 0
      {2, 2, 0, 0, 0},     // 0.25
      {3, 4, 1, 1, 0},     // 0.78
      {5, 9, 2, 3, 1},     // 1.81
      {10, 10, 3, 4, 2},   // 2.72
      {63, 63, 9, 10, 8},  // 8.80
      {20, 63, 6, 7, 5},   // 6.38
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReductionTable[NON_PV_NODE][1][c.depth][c.moves], c.nonPvImproving)
        << c.depth << "," << c.moves;
    EXPECT_EQ(ReductionTable[NON_PV_NODE][0][c.depth][c.moves], c.nonPvFalling)
        << c.depth << "," << c.moves;
    EXPECT_EQ(ReductionTable[PV_NODE][0][c.depth][c.moves], c.pvEither)
        << c.depth << "," << c.moves;
    EXPECT_EQ(ReductionTable[PV_NODE][1][c.depth][c.moves], c.pvEither)
        << c.depth << "," << c.moves;
  }
  for (int d = 0; d < 64; ++d) EXPECT_EQ(ReductionTable[NON_PV_NODE][0][d][0], 0);
}

TEST_F(SearchTest, NullMoveReduction) {
  EXPECT_EQ(nullMoveReduction(10, 500), 7);  // (823 + 670) / 256 + 2
  EXPECT_EQ(nullMoveReduction(3, 0), 4);
  EXPECT_EQ(nullMoveReduction(3, 187), 4);
  EXPECT_EQ(nullMoveReduction(3, 188), 5);
  EXPECT_EQ(nullMoveReduction(20, 9000), 11);  // 8 + the evaluation part, which stops at 3
}

TEST_F(SearchTest, DrawScoresFromContempt) {
  setDrawScores(shared.drawScore, WHITE, 10);
  EXPECT_EQ(shared.drawScore[WHITE], -24);
  EXPECT_EQ(shared.drawScore[BLACK], 24);
  setDrawScores(shared.drawScore, BLACK, -100);
  EXPECT_EQ(shared.drawScore[BLACK], 248);
  EXPECT_EQ(shared.drawScore[WHITE], -248);
  setDrawScores(shared.drawScore, WHITE, 1);
  EXPECT_EQ(shared.drawScore[WHITE], -2);
  setDrawScores(shared.drawScore, WHITE, -1);
  EXPECT_EQ(shared.drawScore[WHITE], 2);
}

TEST_F(SearchTest, CaptureOrPromotionByMoveKind) {
  struct Case {
    Variant variant;
    const char* fen;
    const char* move;
    bool expected;
  };
  const Case cases[] = {
      {CHESS, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 1", "e5d6", true},   // en passant
      {CHESS, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 1", "e1g1", false},  // castling
      {CHESS, "4k3/8/8/3pP3/8/8/8/R3K2R w KQ d6 0 1", "a1a7", false},
      {CHESS, "3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7c8n", true},
      {CHESS, "3rk3/2P5/8/8/8/8/8/4K3 w - - 0 1", "c7d8q", true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", "N@d4", false},
      {GIVEAWAY, "8/2P5/8/8/8/8/8/4k3 w - - 0 1", "c7c8k", true},
      // Racingkings: a king step that does not go back is tactical.
      {RACING_KINGS, "8/8/8/8/8/8/k7/6K1 w - - 0 1", "g1f1", true},
      {RACING_KINGS, "8/8/8/8/8/6K1/k7/8 w - - 0 1", "g3f2", false},
      {RACING_KINGS, "8/8/8/8/8/6K1/k7/8 w - - 0 1", "g3g4", true},
  };
  for (const Case& c : cases) {
    setPosition(c.fen, c.variant);
    const Move m = moveFromText(board(), c.move);
    ASSERT_NE(m, NO_MOVE) << c.fen << " " << c.move;
    EXPECT_EQ(isCaptureOrPromotion(board(), m), c.expected) << c.fen << " " << c.move;
  }
}

// ------------------------------------------------------------ game ends

TEST_F(SearchTest, MatedAndStalematedValuesPerRuleSet) {
  struct Case {
    Variant variant;
    const char* fen;
    int ply;
    Value expected;
  };
  const Case cases[] = {
      // Checkmated at ply 5: a loss, a win in losers.
      {CHESS, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 5, matedIn(5)},
      {LOSERS, "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 5, mateIn(5)},
      // Stalemated at ply 3: a draw, a win in giveaway; suicide counts pieces.
      {CHESS, "7k/5Q2/8/8/8/8/8/6K1 b - - 0 1", 3, DRAW_VALUE},
      {GIVEAWAY, "8/8/8/8/8/p7/P7/7n w - - 0 1", 3, 31997},
      {SUICIDE, "8/8/8/8/8/p7/P7/7n w - - 0 1", 3, mateIn(3)},     // fewer pieces
      {SUICIDE, "8/8/8/8/7p/p6P/P6P/8 w - - 0 1", 3, matedIn(3)},  // more pieces
      {SUICIDE, "8/8/8/8/8/p6p/P6P/8 w - - 0 1", 3, DRAW_VALUE},   // as many
      // A finished game: the king on the hill has won.
      {KING_OF_THE_HILL, "8/8/8/3K4/8/8/8/7k b - - 0 1", 4, matedIn(4)},
  };
  for (const Case& c : cases) {
    setPosition(c.fen, c.variant);
    setDrawScores(shared.drawScore, board().toMove, 0);
    SearchFrame* frame = frameAtPly(c.ply);
    EXPECT_EQ(searchNode<PV_NODE>(*worker, frame, -INFINITE_VALUE, INFINITE_VALUE, 1, false, false),
              c.expected)
        << c.fen;
    EXPECT_EQ(frame->ply, c.ply);
  }
}

TEST_F(SearchTest, StalemateUsesTheContemptDrawScore) {
  setPosition("8/8/8/8/8/p6p/P6P/8 w - - 0 1", SUICIDE);
  setDrawScores(shared.drawScore, WHITE, 10);
  EXPECT_EQ(
      searchNode<PV_NODE>(*worker, frameAtPly(3), -INFINITE_VALUE, INFINITE_VALUE, 1, false, false),
      -24);
  setDrawScores(shared.drawScore, BLACK, 10);
  EXPECT_EQ(searchNode<NON_PV_NODE>(*worker, frameAtPly(3), 23, 24, 2, false, false), 24);
}

TEST_F(SearchTest, QuiescenceMatedValues) {
  // Checkmated at ply 6.
  const char* fen = "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
  setPosition(fen, CHESS);
  EXPECT_EQ((quiescence<NON_PV_NODE, true>(*worker, frameAtPly(6), -1, 0, 0)), -31994);
  setPosition(fen, LOSERS);
  EXPECT_EQ((quiescence<PV_NODE, true>(*worker, frameAtPly(6), -INFINITE_VALUE, INFINITE_VALUE, 0)),
            31994);
}

TEST_F(SearchTest, PlyLimitReturnsTheEvaluationOrTheDrawScore) {
  setPosition("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", CHESS);
  setDrawScores(shared.drawScore, BLACK, 20);  // white, to move here, is the side away from the root
  EXPECT_EQ(searchNode<NON_PV_NODE>(*worker, frameAtPly(PLY_LIMIT), -1, 0, 3, false, false),
            evaluate(board(), worker->caches));
  EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(PLY_LIMIT), -1, 0, 0)),
            evaluate(board(), worker->caches));
  // In check there is no static value to return.
  setPosition("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", CHESS);
  setDrawScores(shared.drawScore, BLACK, 20);
  EXPECT_EQ(searchNode<NON_PV_NODE>(*worker, frameAtPly(PLY_LIMIT), -1, 0, 3, false, false), 49);
  EXPECT_EQ((quiescence<NON_PV_NODE, true>(*worker, frameAtPly(PLY_LIMIT), -1, 0, 0)), 49);
}

// ------------------------------------------------------------ the countdown

TEST_F(SearchTest, NodeCheckCountdownReloads) {
  setPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", CHESS);
  // Every node counts down, quiescence nodes included: the root and at least
  // one node per move made (a re-search enters a child twice). Without a node
  // limit the node that reloads counts as the first of 4096.
  worker->resetNodeCheck = true;
  uint64_t before = worker->nodeCount();
  searchTo(1);
  int counted = int(worker->nodeCount() - before) + 1;
  EXPECT_GT(counted, 1);
  EXPECT_LE(worker->nodeCheckCounter, 4096 - counted);
  EXPECT_GE(worker->nodeCheckCounter, 4096 - 2 * counted);
  EXPECT_FALSE(worker->resetNodeCheck);

  // With a limit the interval is limit / 1024, and below 1024 nodes every
  // node tests the limits (and asks every Worker to reload).
  shared.limits.nodeLimit = 2048000;
  worker->resetNodeCheck = true;
  before = worker->nodeCount();
  searchTo(1);
  counted = int(worker->nodeCount() - before) + 1;
  EXPECT_LE(worker->nodeCheckCounter, 2000 - counted);
  EXPECT_GE(worker->nodeCheckCounter, 2000 - 2 * counted);

  shared.limits.nodeLimit = 1000;
  worker->resetNodeCheck = true;
  searchTo(1);
  EXPECT_EQ(worker->nodeCheckCounter, -1);
  EXPECT_TRUE(worker->resetNodeCheck);
}

TEST_F(SearchTest, NodeLimitStopsTheSearch) {
  setPosition("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", CHESS);
  shared.limits.infinite = 0;
  shared.limits.nodeLimit = 1000;
  worker->resetNodeCheck = true;
  searchTo(30);
  EXPECT_TRUE(shared.stop);
  // Limits are tested at every node below such a limit.
  EXPECT_GE(worker->nodeCount(), 1000u);
  EXPECT_LT(worker->nodeCount(), 1010u);
  // The search left the board as it found it.
  EXPECT_EQ(board().undoTop, &game.records()->back());
}

TEST_F(SearchTest, NodesCountTheMovesMadeAndNotTheNullMove) {
  // Two pawns and a rook up and 200 above beta at depth 2: the null move is
  // tried and Black, with nothing to capture, stands pat below the null
  // window. The node is cut by the null move alone, and no move was made.
  setPosition("7k/7p/8/8/8/8/PPP5/R3K3 w - - 0 1", CHESS);
  const Value eval = evaluate(board(), worker->caches);
  const Value beta = eval - 200;
  SearchFrame* frame = frameAtPly(3);
  EXPECT_EQ(searchNode<NON_PV_NODE>(*worker, frame, beta - 1, beta, 2, false, false),
            eval - 2 * TempoBonus[CHESS]);
  EXPECT_EQ(frame->move, NULL_MOVE);
  EXPECT_EQ(worker->nodeCount(), 0u);
  EXPECT_EQ(board().undoTop, &game.records()->back());
}

TEST_F(SearchTest, NodeTotalsSumTheWorkersCounters) {
  MainWorker other(shared);
  shared.workers = {worker.get(), &other};
  worker->nodes = 1234;
  other.nodes = 4321;
  EXPECT_EQ(shared.totalNodes(), 5555u);
}

// ------------------------------------------------------------ single rules

TEST_F(SearchTest, QuiescenceLooksAtQuietChecksOnlyAtDepthZero) {
  // Ra8 mates; it is a quiet check.
  setPosition("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", CHESS);
  EXPECT_EQ(
      (quiescence<PV_NODE, false>(*worker, frameAtPly(1), -INFINITE_VALUE, INFINITE_VALUE, 0)),
      mateIn(2));
  table.clearAll();
  const Value deeper =
      quiescence<PV_NODE, false>(*worker, frameAtPly(1), -INFINITE_VALUE, INFINITE_VALUE, -1);
  EXPECT_EQ(deeper, evaluate(board(), worker->caches));
}

// In losers a capture that is there must be made: the quiescence search does
// not stand pat on it. Here every capture of white's leaves black with its
// bare king, which wins for black, whatever the evaluation says; in chess the
// same position stands pat.
TEST_F(SearchTest, QuiescenceTakesCompulsoryCapturesInLosers) {
  const char* fen = "n6k/8/8/8/8/8/8/R6K w - - 0 1";
  setPosition(fen, LOSERS);
  const Value standPat = evaluate(board(), worker->caches);
  EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), standPat - 10, standPat - 9, -1)),
            matedIn(4));
  EXPECT_EQ(
      (quiescence<PV_NODE, false>(*worker, frameAtPly(3), -INFINITE_VALUE, INFINITE_VALUE, -1)),
      matedIn(4));
  setPosition(fen, CHESS);
  table.clearAll();
  EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), -INFINITE_VALUE + 1,
                                            -INFINITE_VALUE + 2, -1)),
            evaluate(board(), worker->caches));
}

TEST_F(SearchTest, StandPatStoresALowerBoundOnlyForNewPositions) {
  setPosition("4k3/8/8/8/8/8/4P3/R3K3 w - - 0 1", CHESS);
  const Value standPat = evaluate(board(), worker->caches);
  const HashKey key = board().undoTop->positionHash;
  EXPECT_EQ(
      (quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), standPat - 10, standPat - 9, 0)),
      standPat);
  bool found;
  HashEntry* entry = table.lookup(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(entry->bound(), LOWER_BOUND);
  EXPECT_EQ(Depth(entry->depth), NO_DEPTH);
  EXPECT_EQ(Value(entry->value), standPat);
  EXPECT_EQ(Value(entry->eval), standPat);

  // A known position (here: only its evaluation is known) stands pat on the
  // stored evaluation and leaves its entry alone.
  table.clearAll();
  entry = table.lookup(key, found);
  table.store(entry, key, NO_VALUE, NO_BOUND, NO_DEPTH, NO_MOVE, 123);
  EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), 100, 101, 0)), 123);
  entry = table.lookup(key, found);
  EXPECT_EQ(entry->bound(), NO_BOUND);
  EXPECT_EQ(Value(entry->value), NO_VALUE);
}

TEST_F(SearchTest, QuiescenceFutilityCountsTheVictimTwiceInCrazyhouse) {
  struct Case {
    Variant variant;
    const char* fen;
    Value victimShare;  // the endgame worth of the knight, twice in crazyhouse
  };
  const Case cases[] = {
      {CHESS, "k7/8/8/8/3n4/8/8/K2R4 w - - 0 1", 832},
      {CRAZYHOUSE, "k7/8/8/8/3n4/8/8/K2R4[] w - - 0 1", 2 * 621},
  };
  for (const Case& c : cases) {
    setPosition(c.fen, c.variant);
    const Value standPat = evaluate(board(), worker->caches);
    const Value limit = standPat + 128 + c.victimShare;
    // At the limit the capture Rxd4 is not even made.
    table.clearAll();
    uint64_t before = worker->nodeCount();
    EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), limit, limit + 1, -1)),
              limit);
    EXPECT_EQ(worker->nodeCount(), before) << c.fen;
    // One below, it is searched.
    table.clearAll();
    before = worker->nodeCount();
    quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), limit - 1, limit, -1);
    EXPECT_EQ(worker->nodeCount(), before + 1) << c.fen;
  }
}

TEST_F(SearchTest, RazoringAtDepthOneReturnsTheQuiescenceValue) {
  // White is a queen down: eval + 570 is far below alpha = 0.
  setPosition("3qk3/8/8/8/8/8/4P3/4K3 w - - 0 1", CHESS);
  ASSERT_LE(evaluate(board(), worker->caches) + 570, 0);
  uint64_t before = worker->nodeCount();
  const Value razored = searchNode<NON_PV_NODE>(*worker, frameAtPly(3), 0, 1, 1, false, false);
  const uint64_t razoredNodes = worker->nodeCount() - before;
  table.clearAll();
  before = worker->nodeCount();
  EXPECT_EQ((quiescence<NON_PV_NODE, false>(*worker, frameAtPly(3), 0, 1, 0)), razored);
  EXPECT_EQ(worker->nodeCount() - before, razoredNodes);
}

TEST_F(SearchTest, RootWithOneMoveIsSearchedDespiteTheHashTable) {
  // Black's only move is Kb8 (and Rh8 mates next); a stored bound far off
  // the truth must not decide the root.
  setPosition("k7/7R/1K6/8/8/8/8/8 b - - 0 1", CHESS);
  ASSERT_EQ(worker->rootLines.size(), 1u);
  bool found;
  const HashKey key = board().undoTop->positionHash;
  table.store(table.lookup(key, found), key, 5000, LOWER_BOUND, 60, NO_MOVE, 0);
  const RootLine& line = searchTo(4);
  EXPECT_EQ(moveText(line.line[0], false), "a8b8");
  EXPECT_NE(line.score, -INFINITE_VALUE);
  EXPECT_LT(line.score, 5000);
}

// The root lines hold legal lines whatever the rule set.
TEST_F(SearchTest, RootLinesAreLegalLines) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    setPosition(initialFens[v], Variant(v));
    const RootLine line = searchTo(7);
    ASSERT_GE(line.line.size(), 1u) << variantNames[v];
    EXPECT_GT(line.score, -MATE_BOUND_VALUE) << variantNames[v];
    Game played = game;
    for (Move m : line.line)
      ASSERT_TRUE(played.play(m)) << variantNames[v] << " " << moveText(m, false);
    EXPECT_EQ(board().undoTop, &game.records()->back());
  }
}

// In losers a sacrifice is often answered by the only legal capture; those
// replies are extended, so a long forced line is seen at a shallow depth. Here
// f4f5 mates in 16 through such replies (first found after e6f5, the only capture).
// With the extension the search finds it by depth 16; without it, not even at
// depth 20.
TEST_F(SearchTest, LosersOnlyCaptureRepliesAreExtended) {
  setPosition("rnbqkbnr/pp1p1ppp/2p1p3/8/5P2/6P1/PPPPP2P/RNBQKBNR w KQkq - 0 3", LOSERS);
  const RootLine& line = searchTo(16);
  EXPECT_GE(line.score, MATE_BOUND_VALUE);
  EXPECT_EQ(moveText(line.line[0], false), "f4f5");
}

// ------------------------------------------------------------ short mates

struct MateProblem {
  Variant variant;
  const char* fen;
  int moves;              // mate (or rule-set win) in this many moves
  Value value;            // MATE_VALUE minus the plies to the end
  const char* solutions;  // the first moves that win that fast
};

constexpr Depth MATE_SEARCH_DEPTH = 12;

class MateProblemTest : public SearchTest, public ::testing::WithParamInterface<MateProblem> {};

TEST_P(MateProblemTest, SolvedAtFixedDepth) {
  const MateProblem& p = GetParam();
  setPosition(p.fen, p.variant);
  // Pruned and reduced lines hide some quiet keys from shallow iterations.
  const RootLine& line = searchTo(MATE_SEARCH_DEPTH);
  EXPECT_EQ(line.score, p.value) << p.fen;
  const std::string first = moveText(line.line[0], false);
  EXPECT_NE((" " + std::string(p.solutions) + " ").find(" " + first + " "), std::string::npos)
      << p.fen << " played " << first;
}

// Each value and solution set was checked with an exhaustive search of the
// rule set's outcomes.
const MateProblem MATE_PROBLEMS[] = {
    {CHESS, "r5k1/5ppp/8/8/8/8/4RPPP/4R1K1 w - - 0 1", 2, 31996, "e2e8"},
    {CHESS, "7k/8/8/5K2/8/8/8/1R6 w - - 0 1", 2, 31996, "f5g6"},
    {CHESS, "rr4k1/5ppp/8/8/8/4R3/4RPPP/4R1K1 w - - 0 1", 3, 31994, "e3e8"},
    {CHESS, "7k/8/8/4K3/8/8/8/1R6 w - - 0 1", 3, 31994, "e5f6"},
    {KING_OF_THE_HILL, "8/8/8/8/8/8/2K5/7k w - - 0 1", 2, 31996, "c2c3 c2d3"},
    {KING_OF_THE_HILL, "8/8/8/8/8/8/8/1K5k w - - 0 1", 3, 31994, "b1b2 b1c2"},
    {RACING_KINGS, "8/8/K7/8/8/8/8/7k w - - 0 1", 2, 31996, "a6a7 a6b7"},
    {RACING_KINGS, "8/8/8/K7/8/8/8/7k w - - 0 1", 3, 31994, "a5a6 a5b6"},
    {THREE_CHECK, "4k3/8/8/8/8/8/8/Q3K3 w - - 2+3 0 1", 2, 31996, "a1a4 a1e5 a1a8 a1h8"},
    {THREE_CHECK, "4k3/8/8/8/8/8/8/Q3K3 w - - 3+3 0 1", 3, 31994, "a1a4 a1e5 a1a8 a1h8"},
    {ATOMIC, "k7/pp6/8/8/8/8/B7/K7 w - - 0 1", 2, 31996, "a2d5"},
    {CRAZYHOUSE, "7k/8/5K2/8/8/8/8/8[R] w - - 0 1", 2, 31996, "f6g6 f6f7"},
    {CRAZYHOUSE, "6k1/8/5K2/8/8/8/8/8[R] w - - 0 1", 2, 31996, "R@h1 R@h2 R@h3 R@h4 R@h5 R@h6"},
    {HORDE, "k7/8/8/8/8/8/P7/7q b - - 0 1", 2, 31996, "h1a1"},
    // Giveaway and losers are won by losing material: the side to move at
    // the end wins, so these end at an odd ply.
    {GIVEAWAY, "8/8/8/8/8/8/1p6/R6R w - - 0 1", 3, 31995, "h1h2"},
    {SUICIDE, "8/8/8/8/8/8/1p6/R6R w - - 0 1", 3, 31995, "h1h2"},
    {LOSERS, "k7/p7/8/8/8/8/8/1R5K w - - 0 1", 2, 31997, "b1b6 b1b7 b1b8"},
};

void PrintTo(const MateProblem& p, std::ostream* out) {
  *out << variantNames[p.variant] << " " << p.fen;
}

INSTANTIATE_TEST_SUITE_P(RuleSets, MateProblemTest, ::testing::ValuesIn(MATE_PROBLEMS),
                         [](const ::testing::TestParamInfo<MateProblem>& info) {
                           return std::string(variantNames[info.param.variant]) + "_" +
                                  std::to_string(info.index);
                         });

}  // namespace
}  // namespace tarvolen
