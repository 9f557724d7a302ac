// Threats, passed pawns, space and the initiative correction, worked out by
// hand on small positions. Each term is checked on its own with attack maps
// built here from the pieces (the test positions have no batteries or pins,
// so plain attacks are the driver's maps), and, where the "eval" breakdown
// shows the term, against the row the full evaluation records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval/material.h"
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

std::unique_ptr<Position> setUp(const std::string& fen, int ruleSet) {
  testing::initTables();
  EXPECT_EQ(fenError(fen, false, ruleSet), "") << fen;
  return std::make_unique<Position>(fen, ruleSet);
}

// The attack maps of the driver, from the plain attacks of every piece.
EvalContext plainContext(const Board& board) {
  EvalContext context{};
  context.material = probeMaterial(board, testing::evalCaches());
  context.pawns = probePawns(board, testing::evalCaches());
  for (Color c : {WHITE, BLACK}) {
    Bitboard(&by)[8] = context.attackedBy[c];
    const Square kingSq = board.kingSquare(c);
    by[PAWN] = context.pawns->pawnAttacks[c];
    by[KING] = kingSq == NO_SQUARE ? 0 : kingAttacks(kingSq);
    context.attackedTwice[c] = by[PAWN] & by[KING];
    by[NO_KIND] = by[PAWN] | by[KING];
    for (PieceType kind : {KNIGHT, BISHOP, ROOK, QUEEN}) {
      for (Bitboard pieces = board.pieces(c, kind); pieces;) {
        const Bitboard reach = sliderAttacks(makePiece(c, kind), popLowest(pieces), board.occupied());
        context.attackedTwice[c] |= by[NO_KIND] & reach;
        by[NO_KIND] |= reach;
        by[kind] |= reach;
      }
    }
  }
  return context;
}

std::string text(Score s) { return "(" + std::to_string(mgPart(s)) + ", " + std::to_string(egPart(s)) + ")"; }

// A row of the breakdown for one colour, back in internal units.
Score tracedScore(int row, Color c) {
  return makeScore(int(std::lround(EvalTrace[row][c][0] * 248.0)),
                   int(std::lround(EvalTrace[row][c][1] * 248.0)));
}

using Term = Score (*)(const Board&, const EvalContext&, Color);

struct TermCase {
  const char* what;
  int ruleSet;
  const char* fen;
  Color us;
  Score expected;
  // The breakdown shows the term unchanged in its row for this position.
  bool inBreakdown;
};

// Checks every case through the term, and through its breakdown row where
// the case says the row shows it.
void checkTerm(Term term, int row, const TermCase* begin, const TermCase* end) {
  for (const TermCase* c = begin; c != end; ++c) {
    auto position = setUp(c->fen, c->ruleSet);
    const Board& board = position->board;
    const EvalContext context = plainContext(board);
    const Score actual = term(board, context, c->us);
    EXPECT_EQ(text(actual), text(c->expected)) << c->what << ": " << c->fen;
    if (c->inBreakdown) {
      traceEvaluation(board, testing::evalCaches());
      EXPECT_EQ(text(tracedScore(row, c->us)), text(c->expected)) << c->what << " (eval row): " << c->fen;
    }
  }
}

// ---------------------------------------------------------------- threats

TEST(Threats, WorkedPositions) {
  const TermCase cases[] = {
      // The pawn d4 is defended by c3, so the queen it attacks gives the safe
      // threat once; nothing defends the queen: hanging (48, 27).
      {"queen attacked by a safe pawn", CHESS, "4k3/8/8/4q3/3P4/2P5/8/R6K w - - 0 1", WHITE,
       makeScore(182 + 48, 175 + 27), true},
      {"its owner sees nothing to attack", CHESS, "4k3/8/8/4q3/3P4/2P5/8/R6K w - - 0 1", BLACK,
       makeScore(0, 0), true},
      // The queen can take the lone pawn e4 first; its king defends it, so
      // no hanging piece either.
      {"queen attacked by a pawn the enemy attacks", CHESS, "8/8/3k4/3q4/4P3/8/8/R6K w - - 0 1", WHITE,
       makeScore(71, 61), true},
      // The queen's side: MinorThreat is not used for a queen, the pawn e4 is
      // weak and hanging.
      {"lone pawn hanging to a queen", CHESS, "8/8/3k4/3q4/4P3/8/8/R6K w - - 0 1", BLACK, makeScore(48, 27),
       true},
      // Rank 2 is the rook's relative rank 7 (index 6): (72, 107) + 6 x (16, 3).
      {"rook on its seventh attacked by a bishop", CHESS, "8/8/6p1/8/8/k6P/1r6/2B3K1 w - - 0 1", WHITE,
       makeScore(168, 125), true},
      // Its king defends the rook once, which is not strong protection: the
      // rook threat and the rank term count, but it does not hang.
      {"rook threat on a defended rook", CHESS, "8/8/8/8/8/8/1rk1p3/1R4K1 w - - 0 1", WHITE,
       makeScore(0 + 6 * 16, 34 + 6 * 3), false},
      // A knight defended by a pawn is strongly protected and not weak, yet
      // the minor threat on it still counts (its rank from Black's side is 3).
      {"bishop on a pawn-defended knight", CHESS, "4k3/8/1p6/2n5/8/8/5B2/4K3 w - - 0 1", WHITE,
       makeScore(45 + 16 * 3, 43 + 3 * 3), false},
      {"one weak piece next to the king", CHESS, "4k3/p7/8/8/8/8/P3n3/5K2 w - - 0 1", WHITE,
       makeScore(48 + 3, 27 + 62), false},
      {"two weak pieces next to the king", CHESS, "4k3/p7/8/8/8/8/P3n1n1/5K2 w - - 0 1", WHITE,
       makeScore(2 * 48 + 9, 2 * 27 + 138), false},
      // e4-e5 would attack the knight on d6; the knight's side scores the
      // minor threat on the pawn (no rank term) and the hanging pawn.
      {"pawn push threat", CHESS, "4k3/8/3n4/8/4P3/8/8/4K3 w - - 0 1", WHITE, makeScore(38, 22), false},
      {"knight on an undefended pawn", CHESS, "4k3/8/3n4/8/4P3/8/8/4K3 w - - 0 1", BLACK, makeScore(48, 60),
       false},
      // d2-d4 reaches a square the knight does not attack although it attacks
      // d3 on the way; from d4 the pawn would hit c5.
      {"double push threat", CHESS, "4k3/8/8/2n5/8/8/3P4/4K3 w - - 0 1", WHITE, makeScore(38, 22), false},
      {"double push blocked", CHESS, "4k3/8/8/2n5/8/3B4/3P4/4K3 w - - 0 1", WHITE, makeScore(0, 0), false},
      // The pushed square e5 is attacked by the knight's pawn f6.
      {"push onto a square an enemy pawn holds", CHESS, "4k3/8/3n1p2/8/4P3/8/8/4K3 w - - 0 1", WHITE,
       makeScore(0, 0), false},
      // The horde has no king: no king threat, the rest as usual.
      {"kingless horde attacks a knight", HORDE, "4k3/8/8/8/3n4/2P5/PP6/8 w - - 0 1", WHITE,
       makeScore(182 + 48, 175 + 27), false},
  };
  checkTerm(threatTerm, THREATS_ROW, std::begin(cases), std::end(cases));
}

// ---------------------------------------------------------------- passed pawns

TEST(Passed, WorkedPositions) {
  const TermCase cases[] = {
      // Relative ranks 2 and 3 have no rank factor: rank and file bonus only.
      {"second rank", CHESS, "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", WHITE, makeScore(5 + 9, 7 + 10), false},
      {"third rank", CHESS, "4k3/8/8/8/8/1P6/8/4K3 w - - 0 1", WHITE, makeScore(5 + 2, 14 + 10), false},
      {"third rank for black", CHESS, "4k3/8/6p1/8/8/8/8/4K3 b - - 0 1", BLACK, makeScore(5 + 2, 14 + 10),
       false},
      // a7, kings h8 and b7, rank factor 20: king distances 20 x (5 x 7 - 2 x 1)
      // and a free, defended path 20 x (18 + 6) = (480, 480).
      {"seventh rank, path free and defended", CHESS, "7k/PK6/8/8/8/8/8/8 w - - 0 1", WHITE,
       makeScore(252 + 480 + 9, 252 + 660 + 480 + 10), false},
      // e4 and f4 against d6: e4 is hindered on e5, e7, e8, its block is unsafe
      // but defended (k = 4), and it is halved because d6 guards e5's mask;
      // f4 is hindered on f7, f8, its block safe and defended (k = 12).
      {"two passers, one halved", CHESS, "4k3/8/3p4/8/4PP2/8/8/4K3 w - - 0 1", WHITE, makeScore(20, 71),
       true},
      // e6 with its own rook behind: the whole path counts as defended
      // although e7 is attacked (k = 6), e7 hindered.
      {"own rook behind", CHESS, "7k/r7/4P3/8/8/8/8/4R1K1 w - - 0 1", WHITE, makeScore(211, 178), false},
      // An enemy rook behind makes the whole path unsafe and nothing defends it.
      {"enemy rook behind", CHESS, "7k/8/4P3/8/8/8/6K1/4r3 w - - 0 1", WHITE, makeScore(146, 142), false},
      // e5 with its own knight on e6: rank factor 6 plus 2 x 3; e7 and e8 hindered.
      {"blocked by an own piece", CHESS, "4k3/8/4N3/4P3/8/8/8/4K3 w - - 0 1", WHITE,
       makeScore(73 + 12 - 20 - 14, 73 + 6 * (5 * 2 - 2 * 5 - 6) + 12 - 12), false},
      // a5, black king e8, white king h1, rank factor 6, free path (k = 18).
      {"chess distances", CHESS, "4k3/8/8/P7/8/8/8/7K w - - 0 1", WHITE, makeScore(190, 185), false},
      {"crazyhouse table", CRAZYHOUSE, "4k3/8/8/P7/8/8/8/7K[] w - - 0 1", WHITE, makeScore(205, 223), false},
      {"atomic measures the enemy king only", ATOMIC, "4k3/8/8/P7/8/8/8/7K w - - 0 1", WHITE,
       makeScore(259, 300), false},
      {"giveaway measures no king", GIVEAWAY, "4k3/8/8/P7/8/8/8/7K w - - 0 1", WHITE, makeScore(190, 191),
       false},
      // The horde: 6 x (5 x 4 - 10) for the kingless side, 6 x (25 - 2 x 5)
      // for the side with the king.
      {"kingless horde pawn", HORDE, "4k3/8/8/P7/7p/8/8/8 w - - 0 1", WHITE, makeScore(190, 251), false},
      {"horde king side pawn", HORDE, "4k3/8/8/P7/7p/8/8/8 w - - 0 1", BLACK, makeScore(190, 281), false},
      // A horde pawn on its first rank scores as one on its second.
      {"horde pawn on its first rank", HORDE, "4k3/8/8/8/8/8/8/P7 w - - 0 1", WHITE, makeScore(14, 17),
       false},
  };
  checkTerm(passedTerm, PASSED_PAWNS_ROW, std::begin(cases), std::end(cases));
}

// Halving when an enemy pawn guards the mask one square ahead, and the horde's
// narrower test for its kingless side.
TEST(Passed, HalvedWhenNotPassedOneSquareOn) {
  // The kingless horde only asks for a pawn on its file ahead; d6 is on the
  // next file, so the same structure is not halved there.
  auto chess = setUp("4k3/8/3p4/8/4PP2/8/8/4K3 w - - 0 1", CHESS);
  auto horde = setUp("4k3/8/3p4/8/4PP2/8/8/8 w - - 0 1", HORDE);
  ASSERT_TRUE(probePawns(horde->board, testing::evalCaches())->passedPawns[WHITE] &
              squareBit[SQ_E4]);
  // Only the e-pawn differs between the two: chess halves it, the horde not.
  const Score chessValue = passedTerm(chess->board, plainContext(chess->board), WHITE);
  const Score hordeValue = passedTerm(horde->board, plainContext(horde->board), WHITE);
  EXPECT_EQ(text(chessValue), text(makeScore(20, 71)));
  // Horde e4: (31 + 8, 38 + 2 x (5 x 3 - 10) + 8) unhalved, hindered 3 x 7, file (-20, -12);
  // f4: (31 + 24, 38 + 2 x (5 x 3 - 10) + 24), hindered 2 x 7, file (1, -8).
  EXPECT_EQ(text(hordeValue), text(makeScore(39 - 21 - 20 + 55 - 14 + 1, 56 - 12 + 72 - 8)));
}

// ---------------------------------------------------------------- space

TEST(Space, WorkedPositions) {
  const TermCase cases[] = {
      // 8 safe squares on ranks 3 and 4, 16 pieces: 8 x 16 x 16 / 18.
      {"chess start", CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", WHITE,
       makeScore(113, 0), true},
      {"chess start for black", CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", BLACK,
       makeScore(113, 0), true},
      // Pawns on c5..f5: 12 safe squares, all behind them: 24, capped at 16;
      // 16 pieces and no open file.
      {"capped at sixteen", CHESS, "r1bqkb1r/pp4pp/n6n/2PPPP2/8/8/PP4PP/RNBQKBNR w KQkq - 0 1", WHITE,
       makeScore(16 * 16 * 16 / 18, 0), true},
      // White has given one check: weight 16 - 1.
      {"threecheck counts the checks", THREE_CHECK,
       "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 2+3 0 1", WHITE, makeScore(8 * 15 * 15 / 18, 0),
       false},
      // d5, e5: 12 safe squares, 6 of them behind, capped at 16; weight
      // 3 - 2 x 6 open files = -9; both central squares held behind the pawns.
      {"king of the hill", KING_OF_THE_HILL, "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", WHITE,
       makeScore(16 * 81 / 22 + 2 * 157, 2 * 202), false},
      {"same in chess", CHESS, "4k3/8/8/3PP3/8/8/8/4K3 w - - 0 1", WHITE, makeScore(16 * 81 / 18, 0), false},
      // The kingless horde: 59 safe squares (the black king holds 5), 4 of them
      // behind or on its pawns, no cap; weight 2 - 12; divisor 200.
      {"kingless horde", HORDE, "4k3/8/8/8/8/8/PP6/8 w - - 0 1", WHITE, makeScore(63 * 100 / 200, 0), false},
      // The king side: 61 safe squares, weight 1 - 12, divisor 18.
      {"horde king side", HORDE, "4k3/8/8/8/8/8/PP6/8 w - - 0 1", BLACK, makeScore(61 * 121 / 18, 0), false},
  };
  checkTerm(spaceTerm, SPACE_ROW, std::begin(cases), std::end(cases));
}

// With less than 12222 of pieces in total the space term stays out of chess:
// its row prints zeros although the term itself is not zero.
TEST(Space, OffInChessWithFewPieces) {
  auto position = setUp("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", CHESS);
  const Board& board = position->board;
  EXPECT_NE(spaceTerm(board, plainContext(board), WHITE), makeScore(0, 0));
  traceEvaluation(board, testing::evalCaches());
  for (Color c : {WHITE, BLACK}) EXPECT_EQ(text(tracedScore(SPACE_ROW, c)), text(makeScore(0, 0)));
}

// ---------------------------------------------------------------- initiative

TEST(Initiative, CorrectsTheEndgameHalf) {
  struct Case {
    const char* what;
    const char* fen;
    Value eg;
    Value expected;
  };
  const Case cases[] = {
      // Kings on one file, no pawns: 8 x (0 - 7 - 17) = -192.
      {"takes back part of a large lead", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 500, -192},
      {"for black alike", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", -500, 192},
      {"never past zero", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 30, -30},
      {"nothing for a level endgame", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0},
      // 16 pawns on both wings, kings on one file: 8 x (-24) + 192 + 16 = 16.
      {"pawns on both wings", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 100, 16},
      {"pawns on both wings for black", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -100,
       -16},
      // Kings a1 and h1 (7 - 0), pawns a2, a7 (asymmetry 0, one wing): 8 x (7 - 17) + 24 = -56.
      {"kings apart, one wing", "8/p7/8/8/8/8/P7/K6k w - - 0 1", 200, -56},
      // Pawns a2 and h7: asymmetry 2, both wings, kings e1 / e8:
      // 8 x (2 - 7 - 17) + 24 + 16 = -136.
      {"asymmetry counts", "4k3/7p/8/8/8/8/P7/4K3 w - - 0 1", 300, -136},
  };
  for (const Case& c : cases) {
    auto position = setUp(c.fen, CHESS);
    const Board& board = position->board;
    EXPECT_EQ(initiativeTerm(board, *probePawns(board, testing::evalCaches()), c.eg), c.expected)
        << c.what << ": " << c.fen;
  }
}

}  // namespace
}  // namespace tarvolen
