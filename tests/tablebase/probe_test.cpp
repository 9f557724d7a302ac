// Probes of single positions: the rule-set outcomes that need no table, the
// orientation of a table, the "d" lines, the agreement with the
// king-and-pawn table, and the root ranking and filtering.
#include <gtest/gtest.h>

#include <chrono>

#include "endgame/kpk.h"
#include "movegen/movegen.h"
#include "tablebase/probe.h"
#include "tablebase/registry.h"
#include "tablebase/root_probe.h"
#include "tablebase/tablebase_fixtures.h"
#include "test_support.h"

namespace tarvolen {
namespace {

using testing::ProbeBoard;

// Each test gets a fresh fixture object, so tables starts out empty and a test that needs files
// has to load them itself. Two of the tests below depend on that emptiness to show that an answer
// comes from the rules alone.
class TablebaseProbe : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
  // Returns false when the shared folder is absent, leaving the skip to the caller: GTEST_SKIP
  // only returns from the function it stands in, so it has to be written in the test body to end
  // the test.
  bool load(const char* family, Variant variant) {
    if (!testing::tablesAvailable()) return false;
    tables.load(testing::tableFolder(family), variant);
    return true;
  }
  Tablebases tables;
};

constexpr const char* NO_TABLES = "shared tables not found under ../shared/tb";

TEST_F(TablebaseProbe, RuleSetOutcomesNeedNoTable) {
  struct Case {
    const char* fen;
    Variant variant;
    int outcome;
  };
  // Outcomes are seen from the side to move, so in the first case Black is mated and that is
  // Black's win. In the suicide cases White's pawns are blocked and the pieces are counted: 2
  // against 3 wins, 3 against 3 draws, 3 against 2 loses.
  const Case cases[] = {
      // Losers: checkmated is a win.
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", LOSERS, WDL_WIN},
      // Suicide without a move: fewer pieces win, as many draw.
      {"4k3/8/8/8/8/p6p/P6P/8 w - - 0 1", SUICIDE, WDL_WIN},
      {"8/8/8/8/8/p2p3p/P2P3P/8 w - - 0 1", SUICIDE, WDL_DRAW},
      {"8/8/8/8/p7/P6p/P6P/8 w - - 0 1", SUICIDE, WDL_LOSS},
      // Giveaway without a move is a win, whatever the count.
      {"8/8/8/8/p7/P6p/P6P/8 w - - 0 1", GIVEAWAY, WDL_WIN},
      // A side that has lost every piece has won.
      {"8/8/8/8/8/8/8/KQ6 b - - 0 1", GIVEAWAY, WDL_WIN},
      // Atomic: stalemated is drawn, an exploded king is lost.
      {"k7/8/1Q6/8/8/8/8/7K b - - 0 1", ATOMIC, WDL_DRAW},
      {"8/8/8/8/8/8/8/KQ6 b - - 0 1", ATOMIC, WDL_LOSS},
      // Bare kings.
      {"8/8/4k3/8/8/4K3/8/8 w - - 0 1", CHESS, WDL_DRAW},
      {"8/8/4k3/8/8/4K3/8/8 b - - 0 1", ATOMIC, WDL_DRAW},
  };
  for (const Case& c : cases) {
    ProbeBoard position(c.fen, c.variant);
    ProbeStatus status;
    // probeTable is called directly, so the table step itself has to know these endings. Success
    // is expected with an empty registry, which means the rules must be consulted before a missing
    // table can count as a failure.
    EXPECT_EQ(probeTable(tables, position.board, status, WDL_TABLE), c.outcome) << c.fen;
    EXPECT_EQ(status, PROBE_SUCCESS) << c.fen;
  }
}

// White must take the knight on b1, and that leaves Black without pieces, which is a win for
// Black. The value for White is therefore a loss, and the status says that a zeroing move settled
// it.
TEST_F(TablebaseProbe, GiveawayCaptureOfTheLastPieceLoses) {
  // No table is loaded: the compulsory capture decides alone.
  ProbeBoard position("8/8/8/8/8/8/8/Rn6 w - - 0 1", GIVEAWAY);
  ProbeStatus status;
  EXPECT_EQ(probeWdl(tables, position.board, status), WDL_LOSS);
  EXPECT_EQ(status, PROBE_ZEROING_BEST);
}

// Swaps the colours of random positions and expects the same outcome and distance. One file serves
// both colourings of a material balance, so an error in choosing the side, the square flip or the
// stored side to move would show up as a difference.
TEST_F(TablebaseProbe, ColourSwappedPositionGivesTheSameAnswers) {
  struct Family {
    const char* folder;
    Variant variant;
  };
  for (const Family& family : {Family{"regular", CHESS}, Family{"atomic", ATOMIC},
                               Family{"giveaway", GIVEAWAY}}) {
    if (!load(family.folder, family.variant)) GTEST_SKIP() << "shared tables not found";
    // The fixed seed is restarted for each family, so a failing position can be reproduced without
    // running the other families first.
    std::mt19937_64 random(3);
    for (const char* name : {"KQvKR", "KRPvKP", "KPvKP", "KNNvKN", "KBvKN", "NNvNN", "BPvP"}) {
      const std::vector<std::string> names = testing::wdlTableNames(testing::tableFolder(family.folder));
      // The list mixes names from several families, and a folder need not hold all of them; the
      // giveaway files, for example, stop at four pieces.
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      for (int i = 0; i < 40; ++i) {
        std::string fen;
        ASSERT_TRUE(testing::randomPosition(testing::piecesOfName(name), family.variant, random, fen));
        ProbeBoard position(fen, family.variant);
        ProbeBoard mirrored(fen, family.variant);
        mirrored.board.flipBoard();
        ProbeStatus first, second;
        // The two probes write to separate boards and separate status variables, because the order
        // in which function arguments are evaluated is not fixed in C++.
        EXPECT_EQ(probeWdl(tables, position.board, first), probeWdl(tables, mirrored.board, second))
            << fen;
        EXPECT_EQ(first, second) << fen;
        // The distance probes overwrite both statuses, so the outcome statuses have to be compared
        // before this point.
        EXPECT_EQ(probeDtz(tables, position.board, first), probeDtz(tables, mirrored.board, second))
            << fen;
      }
    }
  }
}

// Compares two independent sources, probeKpk and the table files, over every placement that passes
// the filters below. White always holds the pawn, and both sides to move are tried.
TEST_F(TablebaseProbe, KingAndPawnTableAgreesEverywhere) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  long compared = 0;
  for (Square pawn = SQ_A2; pawn <= SQ_H7; ++pawn) {
    // Only files a to d are visited, which leaves 24 of the 48 pawn squares. The other half are
    // mirror images, as there is no castling to break the left-right symmetry.
    if (fileOf(pawn) > 3) continue;
    for (Square whiteKing = 0; whiteKing < 64; ++whiteKing)
      for (Square blackKing = 0; blackKing < 64; ++blackKing) {
        if (whiteKing == pawn || blackKing == pawn || whiteKing == blackKing) continue;
        for (Color us : {WHITE, BLACK}) {
          const std::string fen =
              testing::fenOfPlacement({WHITE_KING, WHITE_PAWN, BLACK_KING}, {whiteKing, pawn, blackKing}, us);
          // Placements that fenError refuses are not legal positions, so the two sources need not
          // agree on them.
          if (!fenError(fen, false, CHESS).empty()) continue;
          ProbeBoard position(fen, CHESS);
          ProbeStatus status;
          const int outcome = probeWdl(tables, position.board, status);
          ASSERT_NE(status, PROBE_FAILED) << fen;
          // The table speaks for the side to move and probeKpk for White, so with Black to move a
          // White win reads as WDL_LOSS. Any other outcome counts as not won.
          const bool whiteWins = outcome == (us == WHITE ? WDL_WIN : WDL_LOSS);
          ASSERT_EQ(probeKpk(whiteKing, pawn, blackKing, us), whiteWins) << fen;
          ++compared;
        }
      }
  }
  // Guards against filters that reject nearly everything and let the loop pass without testing
  // much. The upper bound is 24 pawn squares * 63 * 62 king placements * 2 sides = 187488.
  EXPECT_GT(compared, 100000);
}

TEST_F(TablebaseProbe, DisplayShowsBothProbes) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  struct Case {
    const char* fen;
    const char* lines;
  };
  // The expected text starts with a newline and has none at the end, and outcome and distance are
  // right-aligned to four characters. Numbers are from the side to move, hence -4 for the losing
  // Black side.
  const Case cases[] = {
      {"8/8/8/8/8/8/7k/KQ6 w - - 0 1",
       "\nTablebases WDL:  Win (Success)\nTablebases DTZ:   13 (Success)"},
      // The distance file of KPvK stores White to move; Black's distance comes from one ply.
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",
       "\nTablebases WDL: Loss (Success)\nTablebases DTZ:   -4 (Probed opponent side)"},
      {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
       "\nTablebases WDL: Draw (Success)\nTablebases DTZ:    0 (Success)"},
      // A capture that wins decides at once.
      {"8/8/8/1r6/8/2k5/8/KQ6 w - - 0 1",
       "\nTablebases WDL:  Win (Best move zeroes DTZ)\nTablebases DTZ:    1 (Best move zeroes DTZ)"},
      // Castling rights, or more pieces than any table: no lines.
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", ""},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", ""},
  };
  for (const Case& c : cases) {
    ProbeBoard position(c.fen, CHESS);
    EXPECT_EQ(tablebaseDisplayLines(tables, position.board), c.lines) << c.fen;
  }
  EXPECT_STREQ(outcomeName(WDL_BLESSED_LOSS), "Blessed loss");
  EXPECT_STREQ(outcomeName(WDL_CURSED_WIN), "Cursed win");
  // Numbers that stand for no outcome or status must still give a printable name.
  EXPECT_STREQ(outcomeName(3), "None");
  EXPECT_STREQ(probeStatusName(PROBE_THREAT), "Threat");
  EXPECT_STREQ(probeStatusName(4), "None");
}

// ---------------------------------------------------------------- root

// The rank of every root move as the root ranking defines it, computed here
// from the plain probes.
std::vector<RankedMove> ranksOf(const Tablebases& tables, Board& board) {
  // A positive rank is a win in that many plies, a negative one a loss, and 0 a draw. The statuses
  // of the probes are not read here, so the caller must have loaded tables that cover the root and
  // every position one move below it.
  ProbeStatus status;
  const int rootDistance = probeDtz(tables, board, status);
  std::vector<RankedMove> ranked;
  for (const ScoredMove& entry : LegalMoveList(board)) {
    UndoRecord record;
    board.doMove(entry.move, record, board.givesCheck(entry.move));
    int rank;
    // Mate ends the game on this very move, so it gets the best possible rank of 1 and must be
    // tested before the distance arithmetic is applied.
    if (rootDistance > 0 && board.inCheck() && !hasAnyLegalMove(board)) {
      rank = 1;
    } else if (board.undoTop->reversibleMoves) {
      // The child distance belongs to the opponent, so the sign turns and one ply is added for the
      // move just made: a child of -12 gives rank 13, and a child of 7 gives rank -8.
      const int child = probeDtz(tables, board, status);
      rank = child > 0 ? -child - 1 : child < 0 ? -child + 1 : 0;
    } else {
      // A capture or pawn move has reset the counter, so the distance beyond it no longer matters.
      // The outcome alone, turned to the mover's side, gives the rank.
      rank = dtzBeforeZeroing(-probeWdl(tables, board, status));
    }
    // The move has to be taken back before record goes out of scope and before the next move,
    // which was generated for the root position.
    board.undoMove(entry.move);
    ranked.push_back({entry.move, rank});
  }
  return ranked;
}

// Keeps the generator's order. The tests compare whole vectors, so they also require the filter to
// leave the surviving moves in this order.
std::vector<Move> legalMoves(const Board& board) {
  std::vector<Move> moves;
  for (const ScoredMove& entry : LegalMoveList(board)) moves.push_back(entry.move);
  return moves;
}

// Both bounds are inclusive, and the order of ranked is kept so that the result can be compared
// directly with a filtered move list.
std::vector<Move> movesWithRanks(const std::vector<RankedMove>& ranked, int lowest, int highest) {
  std::vector<Move> moves;
  for (const RankedMove& m : ranked)
    if (m.rank >= lowest && m.rank <= highest) moves.push_back(m.move);
  return moves;
}

TEST_F(TablebaseProbe, WinningRootKeepsTheWinsInsideTheFiftyMoveBudget) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  for (int counter : {0, 60, 90}) {
    SCOPED_TRACE(counter);
    const std::string fen = "8/8/8/4k3/8/8/8/R3K3 w - - " + std::to_string(counter) + " 80";
    ProbeBoard position(fen, CHESS);
    ProbeStatus status;
    const int distance = probeDtz(tables, position.board, status);
    ASSERT_GT(distance, 0);
    const std::vector<RankedMove> ranked = ranksOf(tables, position.board);
    // Starts above any rank that can occur here, so the first winning move replaces it. best ends
    // as the length of the quickest win.
    int best = 1000;
    for (const RankedMove& m : ranked)
      if (m.rank > 0) best = std::min(best, m.rank);

    std::vector<Move> moves = legalMoves(position.board);
    const RootTablebaseResult result =
        filterRootMoves(tables, position.board, moves, TablebaseOptions{});
    EXPECT_TRUE(result.rootInTablebase);
    EXPECT_EQ(result.probeLimit, 0);
    // With the counter at 60, every win of rank 39 or less is kept. If even the quickest win is
    // longer than the budget, the upper bound becomes best and only the quickest wins stay. The
    // lower bound of 1 drops draws and losses.
    EXPECT_EQ(moves, movesWithRanks(ranked, 1, std::max(best, 99 - counter)));
    // A win that fits into 100 plies gets the full score, and a later one shrinks with the excess.
    // A distance of 21 at counter 90 would give (200 - 111) * 248 / 200 = 110 in integer division.
    const Value expected = distance + counter <= 100 ? 31871 : (200 - distance - counter) * 248 / 200;
    EXPECT_EQ(result.rootTablebaseScore, expected);
    // The board is left as it was.
    EXPECT_EQ(position.board.toFen(), ProbeBoard(fen, CHESS).board.toFen());
  }
}

TEST_F(TablebaseProbe, RepeatedHistoryKeepsOnlyTheQuickestWins) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  ProbeBoard position("8/8/8/4k3/8/8/8/R3K3 w - - 0 80", CHESS);
  Board& board = position.board;
  // Ranked before the kings move, while the history is still empty. The placement is the same
  // again afterwards, so the ranks still apply to the moves generated then.
  const std::vector<RankedMove> ranked = ranksOf(tables, board);
  int best = 1000;
  for (const RankedMove& m : ranked)
    if (m.rank > 0) best = std::min(best, m.rank);
  // Kings out and back: the root has occurred four plies earlier.
  UndoRecord records[4];
  const Move path[4] = {makeMove(SQ_E1, SQ_F1), makeMove(SQ_E5, SQ_E6), makeMove(SQ_F1, SQ_E1),
                        makeMove(SQ_E6, SQ_E5)};
  // Four reversible plies raise the counter only to 4, which alone would leave room for slower
  // wins too. It is the repetition that must narrow the choice to the best rank. The records have
  // to outlive the filter call, since the moves are never undone.
  for (int i = 0; i < 4; ++i) board.doMove(path[i], records[i], board.givesCheck(path[i]));
  std::vector<Move> moves = legalMoves(board);
  const RootTablebaseResult result = filterRootMoves(tables, board, moves, TablebaseOptions{});
  EXPECT_TRUE(result.rootInTablebase);
  EXPECT_EQ(moves, movesWithRanks(ranked, best, best));
}

TEST_F(TablebaseProbe, LosingRootKeepsEveryMoveUnlessTheCounterRunsOut) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  for (int counter : {0, 95}) {
    SCOPED_TRACE(counter);
    ProbeBoard position("8/8/8/4k3/8/8/8/R3K3 b - - " + std::to_string(counter) + " 80", CHESS);
    const std::vector<RankedMove> ranked = ranksOf(tables, position.board);
    // The most negative rank is the loss that takes longest, so worst marks the most stubborn
    // defence.
    int worst = 0;
    for (const RankedMove& m : ranked) worst = std::min(worst, m.rank);
    std::vector<Move> moves = legalMoves(position.board);
    const std::vector<Move> all = moves;
    const RootTablebaseResult result =
        filterRootMoves(tables, position.board, moves, TablebaseOptions{});
    EXPECT_TRUE(result.rootInTablebase);
    // Twice the longest loss is set against the counter. With worst at -20, a counter of 0 gives
    // 40 and every move stays, while 95 gives 135 and only the longest defences stay, because the
    // fifty-move rule might still save the game.
    EXPECT_EQ(moves, counter - 2 * worst < 100 ? all : movesWithRanks(ranked, worst, worst));
    EXPECT_LT(result.rootTablebaseScore, 0);
  }
}

TEST_F(TablebaseProbe, DrawnRootKeepsTheDrawingMoves) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  // White's king attacks the undefended rook on d2, so any king move by Black loses it and the
  // game. The filter has real losing moves to remove.
  ProbeBoard position("R7/8/8/4k3/8/8/3r4/4K3 b - - 0 80", CHESS);
  const std::vector<RankedMove> ranked = ranksOf(tables, position.board);
  std::vector<Move> moves = legalMoves(position.board);
  const RootTablebaseResult result =
      filterRootMoves(tables, position.board, moves, TablebaseOptions{});
  ASSERT_TRUE(result.rootInTablebase);
  EXPECT_EQ(result.rootTablebaseScore, 0);
  EXPECT_EQ(moves, movesWithRanks(ranked, 0, 0));
}

TEST_F(TablebaseProbe, RootWithoutDistanceFileIsRankedByOutcome) {
  if (!load("giveaway", GIVEAWAY)) GTEST_SKIP() << NO_TABLES;
  // KBNvK has no distance file; the outcome ranking keeps the winning moves.
  ProbeBoard position("8/8/8/3k4/8/8/8/1KBN4 w - - 0 1", GIVEAWAY);
  ProbeStatus status;
  // The root outcome is the yardstick for the score and for each surviving move.
  const int outcome = probeWdl(tables, position.board, status);
  ASSERT_NE(status, PROBE_FAILED);
  std::vector<Move> moves = legalMoves(position.board);
  const RootTablebaseResult result =
      filterRootMoves(tables, position.board, moves, TablebaseOptions{});
  EXPECT_TRUE(result.rootInTablebase);
  EXPECT_EQ(result.rootTablebaseScore, rootValueOfOutcome(outcome));
  EXPECT_EQ(result.probeLimit, 4);  // the search keeps probing below this root
  ASSERT_FALSE(moves.empty());
  for (Move m : moves) {
    UndoRecord record;
    position.board.doMove(m, record, false);
    // After the move the probe speaks for the opponent, so the negated value must equal the root
    // outcome: no kept move may give anything away.
    EXPECT_EQ(-probeWdl(tables, position.board, status), outcome);
    position.board.undoMove(m);
  }
}

TEST_F(TablebaseProbe, RootSetupHonoursItsLimits) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  // Castling rights: never probed at the root.
  ProbeBoard castling("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", CHESS);
  std::vector<Move> moves = legalMoves(castling.board);
  // The count is taken first because filterRootMoves edits the vector in place; a root that is not
  // probed must keep its whole move list.
  const size_t count = moves.size();
  RootTablebaseResult result = filterRootMoves(tables, castling.board, moves, TablebaseOptions{});
  EXPECT_FALSE(result.rootInTablebase);
  EXPECT_EQ(moves.size(), count);

  // A limit above the largest table drops to it, and the depth to 0.
  ProbeBoard many("4k3/pppp4/8/8/8/8/PPPP4/4K3 w - - 0 1", CHESS);
  moves = legalMoves(many.board);
  // The options are the piece limit, the probe depth and the fifty-move switch. Ten pieces stand
  // on the board, so the root stays unprobed and only the limits are adjusted: 6 becomes 5, the
  // largest table loaded.
  result = filterRootMoves(tables, many.board, moves, TablebaseOptions{6, 4, true});
  EXPECT_FALSE(result.rootInTablebase);
  EXPECT_EQ(result.probeLimit, 5);
  EXPECT_EQ(result.probeDepth, 0);
  // A limit of 4 lies within the loaded tables, so both limit and depth pass through unchanged.
  result = filterRootMoves(tables, many.board, moves, TablebaseOptions{4, 3, true});
  EXPECT_EQ(result.probeLimit, 4);
  EXPECT_EQ(result.probeDepth, 3);

  // Without the fifty-move rule a win is a win, however far.
  ProbeBoard late("8/8/8/4k3/8/8/8/R3K3 w - - 90 80", CHESS);
  moves = legalMoves(late.board);
  // Counter 90 would otherwise count against the win; with the switch off the score must be the
  // full one.
  result = filterRootMoves(tables, late.board, moves, TablebaseOptions{6, 1, false});
  EXPECT_EQ(result.rootTablebaseScore, 31871);
}

TEST_F(TablebaseProbe, RootLinesAreFilteredInPlace) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  struct Line {
    std::vector<Move> line;
  };
  ProbeBoard position("8/8/8/4k3/8/8/8/R3K3 w - - 0 80", CHESS);
  std::vector<Move> moves = legalMoves(position.board);
  std::vector<Line> lines;
  // Each line holds just its root move, in the same order as moves. Both filters then start from
  // the same full list and can be compared entry by entry.
  for (Move m : moves) lines.push_back({{m}});
  filterRootMoves(tables, position.board, moves, TablebaseOptions{});
  const RootTablebaseResult result =
      filterRootLines(tables, position.board, lines, TablebaseOptions{});
  EXPECT_TRUE(result.rootInTablebase);
  // Asserted rather than expected, because the loop below indexes moves with the size of lines.
  ASSERT_EQ(lines.size(), moves.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].line[0], moves[i]);
}

// Speed of the search's probe, as a benchmark: run with
// --gtest_also_run_disabled_tests.
TEST_F(TablebaseProbe, DISABLED_WdlProbesPerSecond) {
  if (!load("regular", CHESS)) GTEST_SKIP() << NO_TABLES;
  std::mt19937_64 random(1);
  std::vector<std::string> fens(2000);
  for (std::string& fen : fens)
    ASSERT_TRUE(testing::randomPosition(testing::piecesOfName("KQRvKR"), CHESS, random, fen));
  std::vector<ProbeBoard> boards;
  // With the capacity reserved, no ProbeBoard is relocated while the vector fills, so addresses
  // inside one stay valid.
  boards.reserve(fens.size());
  for (const std::string& fen : fens) boards.emplace_back(fen, CHESS);
  ProbeStatus status;
  for (ProbeBoard& b : boards) probeWdl(tables, b.board, status);  // maps the tables
  const auto start = std::chrono::steady_clock::now();
  long probes = 0;
  // The clock is read once per pass over the 2000 boards, which keeps its cost out of the figure.
  // The last pass may run past two seconds, so the rate is divided by the time measured
  // afterwards.
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    for (ProbeBoard& b : boards) {
      probeWdl(tables, b.board, status);
      ++probes;
    }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "[          ] KQRvKR: " << long(probes / seconds) << " WDL probes per second" << std::endl;
}

}  // namespace
}  // namespace tarvolen
