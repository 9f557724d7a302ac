// The king safety term worked out by hand. Most cases hand the term an
// attack map drawn square by square around a white king on g1, so that each
// part of the danger sum, each kind of check and each rule-set change can be
// switched on alone; a few whole positions are then checked through the
// "King safety" row of the breakdown, where the driver builds the maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval/king_weights.h"
#include "eval/pawns.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

struct Position {
  Position(const std::string& fen, int ruleSet) { board.setFromFen(fen, false, ruleSet, &root); }
  Position(const Position&) = delete;
  UndoRecord root;
  Board board;
};

std::unique_ptr<Position> setUp(const std::string& fen, int ruleSet = CHESS) {
  testing::initTables();
  EXPECT_EQ(fenError(fen, false, ruleSet), "") << fen;
  return std::make_unique<Position>(fen, ruleSet);
}

Bitboard bits(std::initializer_list<Square> squares) {
  Bitboard b = 0;
  for (Square s : squares) b |= squareBit[s];
  return b;
}

// White's king on g1 behind f2, g2, h2; Black's queen far away on a8. In
// chess the shelter is 258 - (1 + 4 + 20) = 233 and the nearest pawn one
// step away costs 16 in the endgame.
const char* const SHELTERED_G1 = "q5k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1";
constexpr Score SHELTERED_G1_SAFETY = makeScore(233, -16);

// The maps of a position where White's king is the only piece that attacks
// anything; tests add Black's attacks square by square. The king area is the
// driver's: the king's squares and the same squares one rank up.
EvalContext quietContext(const Board& board) {
  EvalContext context{};
  context.pawns = probePawns(board, testing::evalCaches());
  const Bitboard kingReach = kingAttacks(board.kingSquare(WHITE));
  context.attackedBy[WHITE][KING] = kingReach;
  context.attackedBy[WHITE][NO_KIND] = kingReach;
  context.kingArea[WHITE] = kingReach | shiftSet<8>(kingReach);
  return context;
}

Score whiteSafety(const Board& board, EvalContext& context) {
  return kingSafetyOf(board, *context.pawns, WHITE, board.kingSquare(WHITE));
}

// One black attacker whose weight and hits next to the king bring White's
// danger, before squares, checks and hand pieces, to `danger`. The sum is
// count x weight (up to 807) + 101 x hits - 7/5 of the shelter - 5, less 717
// when Black has no queen outside crazyhouse (`noQueen`).
void setDanger(EvalContext& context, Value shelterMg, int danger, bool noQueen = false) {
  const int needed = danger + 5 + 7 * shelterMg / 5 + (noQueen ? 717 : 0);
  const int hits = needed > 807 ? (needed - 807 + 100) / 101 : 0;
  context.kingAttackerCount[BLACK] = 1;
  context.kingAdjacentHits[BLACK] = hits;
  context.kingAttackerWeight[BLACK] = needed - 101 * hits;
  ASSERT_GE(context.kingAttackerWeight[BLACK], 0);
}

void blackAttacks(EvalContext& context, PieceType kind, Bitboard squares, bool twice = false) {
  context.attackedBy[BLACK][kind] |= squares;
  context.attackedBy[BLACK][NO_KIND] |= squares;
  if (twice) context.attackedTwice[BLACK] |= squares;
}

void whiteAttacks(EvalContext& context, PieceType kind, Bitboard squares, bool twice = false) {
  context.attackedBy[WHITE][kind] |= squares;
  context.attackedBy[WHITE][NO_KIND] |= squares;
  if (twice) context.attackedTwice[WHITE] |= squares;
}

int64_t squareOver4096(int64_t danger) { return danger * danger / 4096; }

void expectScore(Score actual, Score expected) {
  EXPECT_EQ(mgPart(actual), mgPart(expected));
  EXPECT_EQ(egPart(actual), egPart(expected));
}

int traced(int row, Color c, int half) { return int(std::lround(EvalTrace[row][c][half] * 248.0)); }

void expectKingRow(Color c, Score expected) {
  EXPECT_EQ(traced(KING_SAFETY_ROW, c, 0), mgPart(expected)) << "colour " << c;
  EXPECT_EQ(traced(KING_SAFETY_ROW, c, 1), egPart(expected)) << "colour " << c;
}

// ---------------------------------------------------------------- danger sum

TEST(KingSafetyDanger, CostIsTheSquaredDangerInTheMiddlegame) {
  auto position = setUp(SHELTERED_G1);
  EvalContext context = quietContext(position->board);
  ASSERT_EQ(whiteSafety(position->board, context), SHELTERED_G1_SAFETY);

  struct Case {
    int danger;
    int cost;
  };
  // Below 64 the square truncates to nothing; 64 costs exactly one.
  const Case cases[] = {{1, 0}, {63, 0}, {64, 1}, {1000, 244}, {2000, 976}, {-300, 0}};
  for (const Case& c : cases) {
    setDanger(context, 233, c.danger);
    expectScore(kingTerm(position->board, context, WHITE), SHELTERED_G1_SAFETY - makeScore(c.cost, 0));
  }
}

TEST(KingSafetyDanger, NoAttackerNoDanger) {
  auto position = setUp(SHELTERED_G1);
  EvalContext context = quietContext(position->board);
  setDanger(context, 233, 2000);
  context.kingAttackerCount[BLACK] = 0;
  expectScore(kingTerm(position->board, context, WHITE), SHELTERED_G1_SAFETY);
}

TEST(KingSafetyDanger, AttackerProductIsCappedAt807) {
  auto position = setUp(SHELTERED_G1);
  EvalContext context = quietContext(position->board);
  context.kingAttackerCount[BLACK] = 3;
  context.kingAttackerWeight[BLACK] = 400;
  // 807 - 326 - 5 = 476, and 476² / 4096 = 55.
  expectScore(kingTerm(position->board, context, WHITE), SHELTERED_G1_SAFETY - makeScore(55, 0));
}

TEST(KingSafetyDanger, EnemyWithoutQueenLosesMostOfTheDanger) {
  auto position = setUp("6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1");
  EvalContext context = quietContext(position->board);
  ASSERT_EQ(whiteSafety(position->board, context), SHELTERED_G1_SAFETY);
  // Weights that would make 1000 against a queen make 1000 - 717 = 283 here.
  setDanger(context, 233, 1000);
  expectScore(kingTerm(position->board, context, WHITE), SHELTERED_G1_SAFETY - makeScore(19, 0));
}

TEST(KingSafetyDanger, CostStaysWithinAScoreHalf) {
  auto position = setUp(SHELTERED_G1);
  EvalContext context = quietContext(position->board);
  setDanger(context, 233, 20000);
  expectScore(kingTerm(position->board, context, WHITE),
              SHELTERED_G1_SAFETY - makeScore(KING_DANGER_COST_LIMIT, 0));
}

// Rows add Black's attacks to the quiet maps (White's king holds f1, h1, f2,
// g2 and h2 alone) around a base danger of 1000.
struct SquareCase {
  const char* what;
  const char* fen;
  void (*draw)(EvalContext&);
  int extraDanger;
  int flankCount;  // Black's attacks on files e..h, ranks 1..5, doubled ones twice
  int unsafeChecks;
};

void checkSquareCases(const SquareCase* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const SquareCase& c = cases[i];
    SCOPED_TRACE(c.what);
    auto position = setUp(c.fen);
    EvalContext context = quietContext(position->board);
    const Score safety = whiteSafety(position->board, context);
    setDanger(context, mgPart(safety), 1000);
    c.draw(context);
    const int cost = int(squareOver4096(1000 + c.extraDanger));
    const Score expected = safety - makeScore(cost, 0) - makeScore(7 * c.flankCount, 0) -
                           makeScore(10, 10) * c.unsafeChecks;
    expectScore(kingTerm(position->board, context, WHITE), expected);
  }
}

TEST(KingSafetyDanger, UndefendedWeakAndShieldingSquares) {
  const char* const pinnedF2 = "6k1/5ppp/8/8/3q4/8/5PPP/6K1 w - - 0 1";
  const SquareCase cases[] = {
      {"f1 next to the king, held by the king alone", SHELTERED_G1,
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_F1}); }, 235, 1, 0},
      {"f1 held twice", SHELTERED_G1,
       [](EvalContext& c) {
         c.attackedBy[BLACK][NO_KIND] |= bits({SQ_F1});
         whiteAttacks(c, KNIGHT, bits({SQ_F1}), true);
       },
       0, 1, 0},
      {"f2, our own pawn next to the king, is undefended but not weak", SHELTERED_G1,
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_F2}); }, 235, 1, 0},
      {"h3 in the king area, held by nothing", SHELTERED_G1,
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_H3}); }, 134, 1, 0},
      {"h3 attacked twice: doubled on the flank", SHELTERED_G1,
       [](EvalContext& c) {
         c.attackedBy[BLACK][NO_KIND] |= bits({SQ_H3});
         c.attackedTwice[BLACK] |= bits({SQ_H3});
       },
       134, 2, 0},
      {"h3 attacked twice but held by our pawns", SHELTERED_G1,
       [](EvalContext& c) {
         c.attackedBy[BLACK][NO_KIND] |= bits({SQ_H3});
         c.attackedTwice[BLACK] |= bits({SQ_H3});
         whiteAttacks(c, PAWN, bits({SQ_H3}));
       },
       0, 1, 0},
      {"e3 outside the king area", SHELTERED_G1,
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_E3}); }, 0, 1, 0},
      {"b1 off the flank", SHELTERED_G1,
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_B1}); }, 0, 0, 0},
      {"g3, in the king area, holds our own pawn", "q5k1/5ppp/8/8/8/6P1/5P1P/6K1 w - - 0 1",
       [](EvalContext& c) { c.attackedBy[BLACK][NO_KIND] |= bits({SQ_G3}); }, 0, 1, 0},
      {"the pawn on f2 shields the king from the queen on d4", pinnedF2, [](EvalContext&) {}, 134, 0, 0},
      {"an enemy piece between its queen and our king shields nothing",
       "6k1/q5pp/8/8/3n4/8/6PP/6K1 w - - 0 1", [](EvalContext&) {}, 0, 0, 0},
  };
  checkSquareCases(cases, std::size(cases));
}

// ---------------------------------------------------------------- checks

TEST(KingSafetyChecks, SafeAndUnsafeChecks) {
  const SquareCase cases[] = {
      {"rook check on d1, not held", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, ROOK, bits({SQ_D1})); }, 688, 0, 0},
      {"rook check on d1, held by a knight", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}));
         whiteAttacks(c, KNIGHT, bits({SQ_D1}));
       },
       0, 0, 1},
      {"rook check on d1, held by a pawn", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}));
         whiteAttacks(c, PAWN, bits({SQ_D1}));
       },
       0, 0, 0},
      {"rook check on d1, attacked twice and held only by our queen", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}), true);
         whiteAttacks(c, QUEEN, bits({SQ_D1}));
       },
       688, 0, 0},
      {"rook check on d1, attacked twice, held twice with the queen", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}), true);
         whiteAttacks(c, QUEEN, bits({SQ_D1}), true);
       },
       0, 0, 1},
      {"rook check on d1, attacked twice, held once but not by the queen", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}), true);
         whiteAttacks(c, BISHOP, bits({SQ_D1}));
       },
       0, 0, 1},
      {"two rook checks count once", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, ROOK, bits({SQ_D1, SQ_C1})); }, 688, 0, 0},
      {"a safe rook check hides the unsafe one", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1, SQ_C1}));
         whiteAttacks(c, KNIGHT, bits({SQ_C1}));
       },
       688, 0, 0},
      {"queen check on d1, not held", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, QUEEN, bits({SQ_D1})); }, 745, 0, 0},
      {"queen check on d1, held: no penalty for unsafe queen checks", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, QUEEN, bits({SQ_D1}), true);
         whiteAttacks(c, QUEEN, bits({SQ_D1}));
       },
       0, 0, 0},
      {"queen check on f1, attacked twice and held by the king alone", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, QUEEN, bits({SQ_F1}), true); }, 235 + 745, 2, 0},
      {"knight check on e2", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, KNIGHT, bits({SQ_E2})); }, 924, 1, 0},
      {"knight check on e2, held", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, KNIGHT, bits({SQ_E2}));
         whiteAttacks(c, ROOK, bits({SQ_E2}));
       },
       0, 1, 1},
      {"bishop check on h2, held by the king", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, BISHOP, bits({SQ_H2})); }, 235, 1, 1},
      {"bishop check on h2, attacked twice against the lone king", SHELTERED_G1,
       [](EvalContext& c) { blackAttacks(c, BISHOP, bits({SQ_H2}), true); }, 235 + 588, 2, 0},
      {"unsafe rook check and safe knight check", SHELTERED_G1,
       [](EvalContext& c) {
         blackAttacks(c, ROOK, bits({SQ_D1}));
         whiteAttacks(c, KNIGHT, bits({SQ_D1}));
         blackAttacks(c, KNIGHT, bits({SQ_E2}));
       },
       924, 1, 1},
      // f3 lies in the king area and White does not hold it: a weak square (134) either way.
      {"a knight reaching its own blocked pawn on f3 gives no check", "q5k1/8/8/8/8/5p2/5P1P/6K1 w - - 0 1",
       [](EvalContext& c) { blackAttacks(c, KNIGHT, bits({SQ_F3})); }, 134, 1, 0},
      {"a knight reaching its own free pawn on f3 is an unsafe check", "q5k1/8/8/8/8/5p2/7P/6K1 w - - 0 1",
       [](EvalContext& c) { blackAttacks(c, KNIGHT, bits({SQ_F3})); }, 134, 1, 1},
  };
  checkSquareCases(cases, std::size(cases));
}

// ---------------------------------------------------------------- flank

TEST(KingSafetyFlank, FlankFilesAndCamp) {
  struct Case {
    const char* fen;
    Color us;
    Bitboard attacked;
    bool twice;
    Bitboard ourPawnAttacks;
    int count;
  };
  // Pawns on every file, so that no flank is pawnless.
  const char* const kingsE = "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1";
  const char* const kingH1 = "4k3/pppppppp/8/8/8/8/PPPPPPPP/7K w - - 0 1";
  const char* const kingB1 = "4k3/pppppppp/8/8/8/8/PPPPPPPP/1K6 w - - 0 1";
  const Bitboard fileB = fileSet[1], fileC = fileSet[2], fileD = fileSet[3], fileE = fileSet[4];
  const Bitboard fileF = fileSet[5], fileG = fileSet[6];
  const Case cases[] = {
      // A king on e1 watches files c..f, ranks 1..5.
      {kingsE, WHITE, fileC, false, 0, 5},
      {kingsE, WHITE, fileF, false, 0, 5},
      {kingsE, WHITE, fileB, false, 0, 0},
      {kingsE, WHITE, fileG, false, 0, 0},
      {kingsE, WHITE, rankSet[4], false, 0, 4},
      {kingsE, WHITE, rankSet[5], false, 0, 0},
      // Doubled attacks count again where our pawns do not hold the square.
      {kingsE, WHITE, fileD, true, bits({SQ_D3}), 9},
      // On h1 files e..h; on b1 files a..d.
      {kingH1, WHITE, fileE, false, 0, 5},
      {kingH1, WHITE, fileD, false, 0, 0},
      {kingB1, WHITE, fileD, false, 0, 5},
      {kingB1, WHITE, fileE, false, 0, 0},
      // Black's camp is ranks 4..8.
      {kingsE, BLACK, fileC, false, 0, 5},
      {kingsE, BLACK, rankSet[3], false, 0, 4},
      {kingsE, BLACK, rankSet[2], false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fen) + (c.us == WHITE ? " white" : " black"));
    auto position = setUp(c.fen);
    const Board& board = position->board;
    EvalContext context{};
    context.pawns = probePawns(board, testing::evalCaches());
    context.attackedBy[~c.us][NO_KIND] = c.attacked;
    if (c.twice) context.attackedTwice[~c.us] = c.attacked;
    context.attackedBy[c.us][PAWN] = c.ourPawnAttacks;
    const Score safety = kingSafetyOf(board, *context.pawns, c.us, board.kingSquare(c.us));
    expectScore(kingTerm(board, context, c.us), safety - makeScore(7 * c.count, 0));
  }
}

TEST(KingSafetyFlank, CrowdingWeightsByRuleSet) {
  struct Case {
    int ruleSet;
    Score perSquare;
  };
  const Case cases[] = {
      {CHESS, makeScore(7, 0)},        {ATOMIC, makeScore(17, 0)},          {CRAZYHOUSE, makeScore(13, 20)},
      {HORDE, makeScore(7, 0)},        {KING_OF_THE_HILL, makeScore(7, 0)}, {LOSERS, makeScore(7, 0)},
      {THREE_CHECK, makeScore(16, 9)}, {BUGHOUSE, makeScore(13, 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(variantNames[c.ruleSet]);
    // Black's king on e8 under attack on c4..c8; the horde has no king.
    auto position = setUp(c.ruleSet == HORDE ? "4k3/pppppppp/8/8/8/8/PPPPPPPP/8 w - - 0 1"
                                             : "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
                          c.ruleSet);
    const Board& board = position->board;
    EvalContext context{};
    context.pawns = probePawns(board, testing::evalCaches());
    context.attackedBy[WHITE][NO_KIND] = fileSet[2];
    const Score safety = kingSafetyOf(board, *context.pawns, BLACK, SQ_E8);
    expectScore(kingTerm(board, context, BLACK), safety - c.perSquare * 5);
  }
}

TEST(KingSafetyFlank, PawnlessFlank) {
  struct Case {
    const char* fen;
    bool whitePawnless, blackPawnless;
  };
  const Case cases[] = {
      // Kings on the e-file watch c..f, where no pawn stands.
      {"4k3/pp4pp/8/8/8/8/PP4PP/4K3 w - - 0 1", true, true},
      // On g1 the flank e..h has the g and h pawns.
      {"4k3/pp4pp/8/8/8/8/PP4PP/6K1 w - - 0 1", false, true},
      // A pawn of either colour counts: Black's c7 pawn is on both kings' flank.
      {"4k3/ppp3pp/8/8/8/8/PP4PP/4K3 w - - 0 1", false, false},
      // On a1 the flank is a..d.
      {"4k3/4p3/8/8/8/8/4P3/K7 w - - 0 1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    auto position = setUp(c.fen);
    const Board& board = position->board;
    EvalContext context{};
    context.pawns = probePawns(board, testing::evalCaches());
    for (Color us : {WHITE, BLACK}) {
      const Score safety = kingSafetyOf(board, *context.pawns, us, board.kingSquare(us));
      const bool pawnless = us == WHITE ? c.whitePawnless : c.blackPawnless;
      expectScore(kingTerm(board, context, us), pawnless ? safety - makeScore(20, 80) : safety);
    }
  }
}

// ---------------------------------------------------------------- rule sets

TEST(KingSafetyCrazyhouse, HandPiecesAddDangerAndDropChecks) {
  struct Case {
    const char* hand;
    int extraDanger;
  };
  // From g1 the knight drops on e2, f3 or h3 and the rook and queen on the
  // empty first rank; both bishop squares hold our own pawns, so a bishop in
  // hand only weighs. No knight of Black's reaches e2: the hand alone checks.
  const Case cases[] = {
      {"", 0},           {"p", 134},          {"n", 199 + 924}, {"b", 37},
      {"r", 100 + 688},  {"q", 110 + 745},    {"nn", 2 * 199 + 924},
      {"PNBRQ", 0},  // White's own hand does not threaten White
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hand);
    auto position = setUp(std::string("q5k1/5ppp/8/8/8/8/5PPP/6K1[") + c.hand + "] w - - 0 1", CRAZYHOUSE);
    EvalContext context = quietContext(position->board);
    const Score safety = whiteSafety(position->board, context);
    setDanger(context, mgPart(safety), 1000);
    const int cost = int(squareOver4096(1000 + c.extraDanger));
    // The drop danger lasts into the endgame.
    expectScore(kingTerm(position->board, context, WHITE), safety - makeScore(cost, cost));
  }
}

TEST(KingSafetyCrazyhouse, DropsNeedAnEmptySquare) {
  // The knight's squares e2 and h3 are held by our pawns; f3 holds Black's own
  // free pawn, where a dropped knight cannot land: no check of any kind.
  auto position = setUp("q5k1/8/8/8/8/5p2/6PP/6K1[n] w - - 0 1", CRAZYHOUSE);
  EvalContext context = quietContext(position->board);
  const Score safety = whiteSafety(position->board, context);
  setDanger(context, mgPart(safety), 1000);
  whiteAttacks(context, PAWN, bits({SQ_E2, SQ_H3}));
  const int cost = int(squareOver4096(1000 + 199));
  expectScore(kingTerm(position->board, context, WHITE), safety - makeScore(cost, cost));
}

TEST(KingSafetyCrazyhouse, NoQueenCorrectionWhenPiecesCanDrop) {
  auto position = setUp("6k1/5ppp/8/8/8/8/5PPP/6K1[] w - - 0 1", CRAZYHOUSE);
  EvalContext context = quietContext(position->board);
  const Score safety = whiteSafety(position->board, context);
  setDanger(context, mgPart(safety), 1000);
  expectScore(kingTerm(position->board, context, WHITE), safety - makeScore(244, 244));
}

TEST(KingSafetyThreeCheck, DangerGrowsWithTheChecksGiven) {
  struct Case {
    int checksGiven;
    int cost;
  };
  // A danger of 1024 counts 1.5, 2 and 3 times after none, one and two checks:
  // (1536² = 576, 2048² = 1024, 3072² = 2304) / 4096, in both halves. Two
  // checks make the same attack cost four times what it costs after none.
  const Case cases[] = {{0, 576}, {1, 1024}, {2, 2304}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checksGiven);
    auto position =
        setUp(std::string(SHELTERED_G1) + " +0+" + std::to_string(c.checksGiven), THREE_CHECK);
    ASSERT_EQ(position->board.undoTop->checksDelivered[BLACK], c.checksGiven);
    EvalContext context = quietContext(position->board);
    const Score safety = whiteSafety(position->board, context);
    setDanger(context, mgPart(safety), 1024);
    expectScore(kingTerm(position->board, context, WHITE), safety - makeScore(c.cost, c.cost));
  }
}

TEST(KingSafetyThreeCheck, AfterACheckEveryCheckCounts) {
  struct Case {
    int checksGiven;
    int extraDanger;
    int unsafeChecks;
  };
  // A rook check on d1 that our pawns hold: nothing before the first check,
  // a full check after it. A rook check on a square we hold otherwise: unsafe
  // before, full after.
  for (bool pawnHeld : {true, false}) {
    const Case cases[] = {{0, 0, pawnHeld ? 0 : 1}, {1, 688, 0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.checksGiven) + (pawnHeld ? " pawn" : " knight"));
      auto position =
          setUp(std::string(SHELTERED_G1) + " +0+" + std::to_string(c.checksGiven), THREE_CHECK);
      EvalContext context = quietContext(position->board);
      const Score safety = whiteSafety(position->board, context);
      setDanger(context, mgPart(safety), 1000);
      blackAttacks(context, ROOK, bits({SQ_D1}));
      whiteAttacks(context, pawnHeld ? PAWN : KNIGHT, bits({SQ_D1}));
      const int danger = 1000 + c.extraDanger;
      const int cost = int(squareOver4096(danger * (c.checksGiven == 0 ? 3 : 4) / 2));
      expectScore(kingTerm(position->board, context, WHITE),
                  safety - makeScore(cost, cost) - makeScore(10, 10) * c.unsafeChecks);
    }
  }
}

TEST(KingSafetyAtomic, PiecesNextToTheKingAndAdjacentChecks) {
  struct Case {
    const char* what;
    const char* fen;
    bool attacked;
    bool queenOnF1;
    int extraDanger;
    int neighbours;
    int flankCount;
  };
  const Case cases[] = {
      {"three pawns next to the king", SHELTERED_G1, true, false, 0, 3, 0},
      {"no attacker: no crowding either", SHELTERED_G1, false, false, 0, 0, 0},
      // An enemy piece next to the king is undefended whether or not it is
      // attacked (the king cannot take it), and counts as a neighbour.
      {"black knight on h1", "q5k1/5ppp/8/8/8/8/5PPP/6Kn w - - 0 1", true, false, 235, 4, 0},
      // The king cannot take a queen that checks from next to it: the check is safe.
      {"queen check on f1", SHELTERED_G1, true, true, 235 + 745, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto position = setUp(c.fen, ATOMIC);
    EvalContext context = quietContext(position->board);
    const Score safety = whiteSafety(position->board, context);
    setDanger(context, mgPart(safety), 1000);
    if (!c.attacked) context.kingAttackerCount[BLACK] = 0;
    if (c.queenOnF1) blackAttacks(context, QUEEN, bits({SQ_F1}));
    const int cost = c.attacked ? int(squareOver4096(1000 + c.extraDanger)) : 0;
    expectScore(kingTerm(position->board, context, WHITE),
                safety - makeScore(100, 100) * c.neighbours - makeScore(cost, 0) -
                    makeScore(17 * c.flankCount, 0));
  }
}

// ---------------------------------------------------------------- kingless sides

TEST(KingSafetyKingless, SideWithoutAKingScoresZero) {
  struct Case {
    const char* fen;
    int ruleSet;
    Color kingless;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", HORDE, WHITE},
      {"4k3/8/8/8/8/8/8/3Q4 w - - 0 1", ATOMIC, WHITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    testing::initTables();
    Position position(c.fen, c.ruleSet);
    EvalContext context{};
    context.pawns = probePawns(position.board, testing::evalCaches());
    // Even with attack maps full of attackers, there is no king to hurt.
    context.kingAttackerCount[~c.kingless] = 5;
    context.kingAttackerWeight[~c.kingless] = 400;
    context.attackedBy[~c.kingless][NO_KIND] = ~Bitboard(0);
    expectScore(kingTerm(position.board, context, c.kingless), makeScore(0, 0));
  }
}

TEST(KingSafetyKingless, HordeStartRow) {
  auto position = setUp("rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", HORDE);
  traceEvaluation(position->board, testing::evalCaches());
  expectKingRow(WHITE, makeScore(0, 0));
}

// ---------------------------------------------------------------- whole positions

// White's king on g1 behind f2, g2, h2 faces a queen on d4 that pins f2;
// White's queen on b3 pins f7 in front of Black's king on g8. For White:
// one attacker (11) + one hit next to the king (101) + f2 undefended (235) +
// the shielding pawn (134) - 7/5 of the shelter - 5, + a safe queen check
// from a1 (745). Black's queen attacks e3, f2, e4..h4 and e5 on White's flank.
const char* const QUEENS_FACING = "6k1/5ppp/8/8/3q4/1Q6/5PPP/6K1 w - - 0 1";

TEST(KingSafetyEval, ChessRows) {
  struct Case {
    const char* what;
    const char* fen;
    Score white, black;
  };
  const Case cases[] = {
      // Black's rook and knight (2038) are short of a queen's worth: no king
      // area, no danger, but they press e1, e2, e4, f3, g3, h3, f2 and g5 on
      // White's flank (g3, attacked twice, is held by White's pawns).
      {"too little to attack", "6k1/5ppp/8/8/4n3/4r3/5PPP/RN4K1 w - - 0 1", makeScore(233 - 7 * 8, -16),
       makeScore(233, -16)},
      // Kings on the e-file, pawns only on a, b, g and h: shelter 258 - (75 +
      // 75 + 109) - 1, the nearest pawn two steps away, and the pawnless flank.
      {"pawnless flank", "4k3/pp4pp/8/8/8/8/PP4PP/4K3 w - - 0 1", makeScore(-2 - 20, -32 - 80),
       makeScore(-2 - 20, -32 - 80)},
      // Danger 11 + 101 + 235 + 134 - 326 - 5 + 745 = 895, cost 195; seven
      // flank squares for White, two (e6, f7) for Black.
      {"queens facing", QUEENS_FACING, makeScore(233 - 195 - 7 * 7, -16), makeScore(233 - 195 - 7 * 2, -16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto position = setUp(c.fen);
    traceEvaluation(position->board, testing::evalCaches());
    expectKingRow(WHITE, c.white);
    expectKingRow(BLACK, c.black);
  }
}

// The same position under the rule sets that change the term. The shelter
// tables differ by rule set, so the expected rows start from the pawn record's
// value; the danger before the shelter is 1221 in all of them.
TEST(KingSafetyEval, RuleSetRows) {
  struct Case {
    const char* what;
    std::string fen;
    int ruleSet;
  };
  const Case cases[] = {
      {"atomic", QUEENS_FACING, ATOMIC},
      {"threecheck, no check given", std::string(QUEENS_FACING) + " +0+0", THREE_CHECK},
      {"threecheck, two checks given", std::string(QUEENS_FACING) + " +0+2", THREE_CHECK},
      {"crazyhouse", "6k1/5ppp/8/8/3q4/1Q6/5PPP/6K1[] w - - 0 1", CRAZYHOUSE},
      {"crazyhouse, knight in Black's hand", "6k1/5ppp/8/8/3q4/1Q6/5PPP/6K1[n] w - - 0 1", CRAZYHOUSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto position = setUp(c.fen, c.ruleSet);
    const Board& board = position->board;
    const Score safety =
        kingSafetyOf(board, *probePawns(board, testing::evalCaches()), WHITE, SQ_G1);
    const int danger = 1221 - 7 * mgPart(safety) / 5;
    Score expected = safety;
    if (c.ruleSet == ATOMIC) {
      // f2, g2 and h2 stand next to the king.
      expected -= makeScore(300, 300) + makeScore(int(squareOver4096(danger)), 0) + makeScore(17 * 7, 0);
    } else if (c.ruleSet == THREE_CHECK) {
      const int checks = board.undoTop->checksDelivered[BLACK];
      const int scaled = checks == 0 ? danger + danger / 2 : 3 * danger;
      const int cost = int(squareOver4096(scaled));
      expected -= makeScore(cost, cost) + makeScore(16 * 7, 9 * 7);
    } else {
      // A knight in hand weighs 199 and drops with check on e2, which no
      // white piece holds.
      const int withHand = danger + (board.pocket[BLACK_KNIGHT] ? 199 + 924 : 0);
      const int cost = int(squareOver4096(withHand));
      expected -= makeScore(cost, cost) + makeScore(13 * 7, 20 * 7);
    }
    traceEvaluation(board, testing::evalCaches());
    expectKingRow(WHITE, expected);
  }
}

}  // namespace
}  // namespace tarvolen
