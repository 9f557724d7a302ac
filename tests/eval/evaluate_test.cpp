// The evaluation driver and the "eval" breakdown: the exact table text, the
// early exits, the piece terms worked out by hand, the scale factor, the
// number format, and two whole-evaluation properties over random positions of
// every rule set: a colour-flipped mirror evaluates the same, and the
// breakdown's instance reaches the same value as the search's.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "endgame/endgame.h"
#include "eval/eval_weights.h"
#include "eval/evaluate.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// A Board with its own root record.
struct Position {
  Position(const std::string& fen, int ruleSet, bool chess960 = false) {
    board.setFromFen(fen, chess960, ruleSet, &root);
  }
  Position(const Position&) = delete;
  UndoRecord root;
  Board board;
};

std::unique_ptr<Position> setUp(const std::string& fen, int ruleSet = CHESS) {
  testing::initTables();
  return std::make_unique<Position>(fen, ruleSet);
}

// A recorded entry back in internal units.
int traced(int row, Color c, int half) { return int(std::lround(EvalTrace[row][c][half] * 248.0)); }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

std::string inPawns(Value v) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(2) << v / 248.0;
  return out.str();
}

std::string lastLineFor(Value whiteSide) { return "Total Evaluation: " + inPawns(whiteSide) + " (white side)\n"; }

const char* const CHESS_START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// ---------------------------------------------------------------- breakdown text

TEST(EvaluateTrace, ChessStartPrintsTheExactTable) {
  auto position = setUp(CHESS_START_FEN);
  const std::string text = traceEvaluation(position->board, testing::evalCaches());
  const std::vector<std::string> lines = linesOf(text);
  ASSERT_EQ(lines.size(), 19u);
  ASSERT_EQ(text.back(), '\n');

  const char* const expected[] = {
      "      Eval term |    White    |    Black    |    Total    \n",
      "                |   MG    EG  |   MG    EG  |   MG    EG  \n",
      "----------------+-------------+-------------+-------------\n",
      "       Material |   ---   --- |   ---   --- |  0.00  0.00 \n",
      "      Imbalance |   ---   --- |   ---   --- |  0.00  0.00 \n",
      "          Pawns |   ---   --- |   ---   --- |  0.00  0.00 \n",
      // Knights: protection (1, 5) + (7, 1) and two knights behind pawns (16, 0) each.
      "        Knights |  0.16  0.02 |  0.16  0.02 |  0.00  0.00 \n",
      // Bishops: protection (-7, -1) + (11, 8), behind pawns 2 x (16, 0), and
      // four own pawns on each bishop's shade 2 x 4 x (-8, -12).
      "         Bishop | -0.11 -0.36 | -0.11 -0.36 |  0.00  0.00 \n",
  };
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  // Rooks: protection (-6, 2) + (-5, 4), and the h-rook hemmed in by its king (-(92 - 22), 0).
  EXPECT_EQ(lines[8], "          Rooks | -0.33  0.02 | -0.33  0.02 |  0.00  0.00 \n");
  EXPECT_EQ(lines[9], "         Queens |  0.01 -0.02 |  0.01 -0.02 |  0.00  0.00 \n");
  // Mobility: knights reach 2 squares, bishops 0, rooks 1, the queen 1 (the
  // blocked pawns and the king's square do not count).
  EXPECT_EQ(lines[10], "       Mobility | -0.75 -0.92 | -0.75 -0.92 |  0.00  0.00 \n");
  const char* const laterLabels[] = {"    King safety | ", "        Threats | ", "   Passed pawns | ",
                                     "          Space | "};
  for (int i = 0; i < 4; ++i) {
    const std::string& line = lines[11 + i];
    EXPECT_EQ(line.substr(0, 18), laterLabels[i]);
    EXPECT_EQ(line.substr(line.size() - 15), "|  0.00  0.00 \n") << line;
  }
  EXPECT_EQ(lines[15], "----------------+-------------+-------------+-------------\n");
  EXPECT_EQ(lines[16], "          Total |   ---   --- |   ---   --- |  0.00  0.00 \n");
  EXPECT_EQ(lines[17], "\n");
  EXPECT_EQ(lines[18], "Total Evaluation: 0.08 (white side)\n");
}

TEST(EvaluateTrace, LastLineIsTheValueFromWhitesSide) {
  struct Case {
    const char* fen;
    int ruleSet;
    const char* lastLine;
  };
  const Case cases[] = {
      {CHESS_START_FEN, CHESS, "Total Evaluation: 0.08 (white side)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", CHESS,
       "Total Evaluation: -0.08 (white side)\n"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQkq - 0 1", CRAZYHOUSE,
       "Total Evaluation: 0.40 (white side)\n"},
  };
  for (const Case& c : cases) {
    auto position = setUp(c.fen, c.ruleSet);
    const std::vector<std::string> lines =
        linesOf(traceEvaluation(position->board, testing::evalCaches()));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.lastLine) << c.fen;
  }
}

TEST(EvaluateTrace, RowFormat) {
  struct Case {
    int row;
    Score white, black;
    const char* text;
  };
  const Case cases[] = {
      {MOBILITY_ROW, makeScore(40, 60), makeScore(30, 50), " 0.16  0.24 |  0.12  0.20 |  0.04  0.04 \n"},
      {PAWNS_ROW, makeScore(-12, 25), makeScore(0, 0), "  ---   --- |   ---   --- | -0.05  0.10 \n"},
      // -1 keeps its sign; 3000 widens the field instead of being cut.
      {THREATS_ROW, makeScore(-1, 3000), makeScore(0, 0), "-0.00 12.10 |  0.00  0.00 | -0.00 12.10 \n"},
      // A total-only row ignores Black's Score.
      {TOTAL_ROW, makeScore(248, -248), makeScore(100, 100), "  ---   --- |   ---   --- |  1.00 -1.00 \n"},
  };
  for (const Case& c : cases) {
    clearEvalTrace();
    recordTerm(c.row, c.white, c.black);
    std::ostringstream out;
    printTermRow(out, c.row);
    EXPECT_EQ(out.str(), c.text) << "row " << c.row;
  }
}

// ---------------------------------------------------------------- early exits

TEST(EvaluateEarlyExit, ValueRulePositionsPrintZerosAndTheRuleValue) {
  const char* const fens[] = {
      "8/8/8/4k3/8/8/8/KBN5 w - - 0 1",   // king, bishop and knight against king
      "8/8/8/4k3/8/8/8/KBN5 b - - 0 1",
      "8/8/8/4k3/8/8/8/KBB5 w - - 0 1",   // two bishops: the lone-king rule
      "8/8/3k4/8/8/8/8/1q4K1 w - - 0 1",  // Black's queen against the bare king
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    auto position = setUp(fen);
    const MaterialRecord* record = probeMaterial(position->board, testing::evalCaches());
    ASSERT_NE(record->valueRule, nullptr);
    const Value ruleValue = record->valueRule->apply(position->board);
    EXPECT_EQ(evaluate(position->board, testing::evalCaches()), ruleValue);

    const std::vector<std::string> lines =
        linesOf(traceEvaluation(position->board, testing::evalCaches()));
    ASSERT_EQ(lines.size(), 19u);
    for (int i = 3; i < 17; ++i) {
      if (i == 15) continue;
      std::istringstream fields(lines[i].substr(18));
      for (std::string field; fields >> field;)
        EXPECT_TRUE(field == "---" || field == "|" || field == "0.00") << lines[i];
    }
    const Value whiteSide = position->board.toMove == WHITE ? ruleValue : -ruleValue;
    EXPECT_EQ(lines.back(), lastLineFor(whiteSide));
  }
}

// Material, imbalance and pawn structure alone, halves averaged.
Value lazyValue(const Board& board) {
  const Score early = board.undoTop->placementScore +
                      makeScore(probeMaterial(board, testing::evalCaches())->imbalance,
                                probeMaterial(board, testing::evalCaches())->imbalance) +
                      probePawns(board, testing::evalCaches())->pawnScore;
  return (mgPart(early) + egPart(early)) / 2;
}

TEST(EvaluateEarlyExit, ChessLazyExitReturnsMaterialWithoutTempo) {
  // White is a queen and a rook up.
  for (const char* fen : {"rnb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1",
                          "rnb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQq - 0 1"}) {
    SCOPED_TRACE(fen);
    auto position = setUp(fen);
    const Value lazy = lazyValue(position->board);
    ASSERT_GT(lazy, LAZY_MARGIN);
    const Value expected = position->board.toMove == WHITE ? lazy : -lazy;
    EXPECT_EQ(evaluate(position->board, testing::evalCaches()), expected);

    const std::string text = traceEvaluation(position->board, testing::evalCaches());
    for (int row = 1; row < TRACE_ROW_COUNT; ++row)
      for (int c = 0; c < 2; ++c) EXPECT_EQ(EvalTrace[row][c][0], 0.0) << "row " << row;
    EXPECT_EQ(linesOf(text).back(), lastLineFor(lazy));
  }
}

TEST(EvaluateEarlyExit, NoLazyExitOutsideChess) {
  // The same queen-and-rook lead: atomic and crazyhouse evaluate every term.
  const struct {
    const char* fen;
    int ruleSet;
  } cases[] = {
      {"rnb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQq - 0 1", ATOMIC},
      {"rnb1kbn1/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[] w KQq - 0 1", CRAZYHOUSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto position = setUp(c.fen, c.ruleSet);
    ASSERT_GT(std::abs(lazyValue(position->board)), LAZY_MARGIN);
    traceEvaluation(position->board, testing::evalCaches());
    EXPECT_NE(traced(MOBILITY_ROW, WHITE, 0), 0);
    EXPECT_NE(traced(MATERIAL_ROW, WHITE, 0), 0);
  }
}

// ---------------------------------------------------------------- piece terms

TEST(EvaluatePieces, KnightOutposts) {
  const struct {
    const char* fen;
    int mg, eg;
  } cases[] = {
      // On e5, out of reach of Black's pawns and guarded by d4: 2 x (33, 9),
      // plus protection at king distance 4 (-10, -4).
      {"6k1/pp6/8/4N3/3P4/8/PP6/6K1 w - - 0 1", 66 - 10, 18 - 4},
      // The same square without the guarding pawn: 2 x (22, 6).
      {"6k1/pp6/8/4N3/8/8/PP6/6K1 w - - 0 1", 44 - 10, 12 - 4},
      // On c3 it only reaches the unguarded outposts d5 and e4: (22, 6).
      {"6k1/pp6/8/8/8/2N5/PP6/6K1 w - - 0 1", 22 - 10, 6 - 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto position = setUp(c.fen);
    traceEvaluation(position->board, testing::evalCaches());
    EXPECT_EQ(traced(KNIGHTS_ROW, WHITE, 0), c.mg);
    EXPECT_EQ(traced(KNIGHTS_ROW, WHITE, 1), c.eg);
    EXPECT_EQ(traced(KNIGHTS_ROW, BLACK, 0), 0);
  }
}

TEST(EvaluatePieces, GiveawayPiecesScoreOnlyMobilityOverTheWholeBoard) {
  auto position = setUp(initialFens[GIVEAWAY], GIVEAWAY);
  traceEvaluation(position->board, testing::evalCaches());
  for (int row : {KNIGHTS_ROW, BISHOPS_ROW, ROOKS_ROW, QUEENS_ROW, KING_SAFETY_ROW})
    for (Color c : {WHITE, BLACK})
      for (int half : {0, 1}) EXPECT_EQ(traced(row, c, half), 0) << "row " << row;
  // Knights reach 3 squares, bishops 2, rooks 2, the queen 5, own pawns and
  // king included; the giveaway table doubles the shared one.
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(traced(MOBILITY_ROW, c, 0), 2 * (2 * -2 + 2 * 16 + 2 * -11 + 24));
    EXPECT_EQ(traced(MOBILITY_ROW, c, 1), 2 * (2 * -10 + 2 * -2 + 2 * 26 + 55));
  }
}

// ---------------------------------------------------------------- scale factor

TEST(EvaluateScale, OppositeShadedBishops) {
  const struct {
    const char* fen;
    int scale;
  } cases[] = {
      // Bishops only besides three pawns: 31 whichever side is ahead.
      {"4k3/5b2/6p1/8/8/3P4/2PB4/4K3 w - - 0 1", 31},
      // Bishops and one pawn: 9.
      {"6bk/8/2P5/8/8/8/3B4/4K3 w - - 0 1", 9},
      // A knight as well: 46.
      {"4k3/5b2/6p1/8/8/3P4/2PB4/4KN2 w - - 0 1", 46},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fen);
    auto position = setUp(c.fen);
    const MaterialRecord* record = probeMaterial(position->board, testing::evalCaches());
    ASSERT_EQ(record->valueRule, nullptr);
    EXPECT_EQ(scaleFactorOf(position->board, *record, 100), c.scale);
    EXPECT_EQ(scaleFactorOf(position->board, *record, -100), c.scale);
  }
}

// ---------------------------------------------------------------- tempo

TEST(EvaluateTempo, SymmetricalChessPositionIsWorthTheTempo) {
  for (const char* fen : {
           "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
           "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/2N5/PPPP1PPP/R1BQK1NR b KQkq - 4 4",
           "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/2N5/PPPP1PPP/R1BQK1NR w KQkq - 4 4",
       }) {
    auto position = setUp(fen);
    EXPECT_EQ(evaluate(position->board, testing::evalCaches()), 20) << fen;
  }
}

// ---------------------------------------------------------------- whole evaluation

struct SuiteStart {
  int ruleSet;
  bool chess960;
  std::string fen;
};

// The start position of every rule set and the positions of the shared perft
// suite, racing kings left out: its mirror is not a symmetry.
std::vector<SuiteStart> randomWalkStarts() {
  std::vector<SuiteStart> starts;
  for (int v = 0; v < VARIANT_COUNT; ++v)
    if (v != RACING_KINGS) starts.push_back({v, false, initialFens[v]});
  std::ifstream file(testing::sharedPath("perft/suite.txt"));
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream stream(line);
    for (std::string field; std::getline(stream, field, ';');) fields.push_back(field);
    if (fields.size() < 3) continue;
    const int v = variantFromName(fields[0]);
    if (v == RACING_KINGS || (v == CHESS && fields[0] != "chess")) continue;
    starts.push_back({v, fields[1] == "1", fields[2]});
  }
  return starts;
}

// The walks below start from the shared suite positions too; the tests that
// walk skip when the suite is absent.
bool suiteFound() { return std::ifstream(testing::sharedPath("perft/suite.txt")).good(); }

// Plays random legal moves from every start and calls check on each position
// reached, the start included.
template <class Check>
void walkRandomPositions(int plies, Check check) {
  testing::initTables();
  std::mt19937 random(20240611);
  for (const SuiteStart& start : randomWalkStarts()) {
    testing::TestGame game(start.fen, start.ruleSet, {}, start.chess960);
    for (int ply = 0;; ++ply) {
      const Board& board = game.board();
      check(board, start);
      if (ply == plies || board.ruleSetGameOver()) break;
      const LegalMoveList moves(board);
      if (moves.size() == 0) break;
      game.play(moves.moves[random() % moves.size()].move);
    }
  }
}

TEST(EvaluateSymmetry, FlippedMirrorEvaluatesTheSame) {
  if (!suiteFound())
    GTEST_SKIP() << "perft suite not found at " << testing::sharedPath("perft/suite.txt");
  int checked = 0;
  walkRandomPositions(80, [&checked](const Board& board, const SuiteStart& start) {
    const std::string fen = board.toFen();
    Position fresh(fen, board.subVariant(), start.chess960);
    Position mirror(fen, board.subVariant(), start.chess960);
    mirror.board.flipBoard();
    const Value value = evaluate(board, testing::evalCaches());
    EXPECT_EQ(evaluate(fresh.board, testing::evalCaches()), value)
        << variantNames[board.subVariant()] << " " << fen;
    EXPECT_EQ(evaluate(mirror.board, testing::evalCaches()), value)
        << variantNames[board.subVariant()] << " " << fen << " mirrored " << mirror.board.toFen();
    ++checked;
  });
  EXPECT_GT(checked, 1000);
}

TEST(EvaluateTrace, BreakdownReachesTheSearchValue) {
  if (!suiteFound())
    GTEST_SKIP() << "perft suite not found at " << testing::sharedPath("perft/suite.txt");
  walkRandomPositions(12, [](const Board& board, const SuiteStart&) {
    const Value v = evaluate(board, testing::evalCaches());
    const std::vector<std::string> lines = linesOf(traceEvaluation(board, testing::evalCaches()));
    EXPECT_EQ(lines.back(), lastLineFor(board.toMove == WHITE ? v : -v))
        << variantNames[board.subVariant()] << " " << board.toFen();
  });
}

}  // namespace
}  // namespace tarvolen
