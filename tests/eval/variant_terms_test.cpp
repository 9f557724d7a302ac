// The rule-set terms worked out by hand on small positions: capture threats
// and offers in giveaway and losers, the checks already given in three-check,
// the breakthrough against the horde, the centre reach of king of the hill and
// the king race. Each is checked through the term itself, on attack maps built
// here from the pieces, and through the "eval" row it is recorded in.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "board/bitboard.h"
#include "eval/eval_terms.h"
#include "eval/evaluate.h"
#include "eval/variant_weights.h"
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

// The attack maps the terms read, from plain piece attacks on the real
// occupancy. The positions below have no batteries and no pins, where the
// driver's maps would differ.
EvalContext attackMapsOf(const Board& board) {
  EvalContext context{};
  for (Color c : {WHITE, BLACK}) {
    Bitboard pawnReach = 0, kingReach = 0;
    for (Bitboard b = board.pieces(c, PAWN); b;) pawnReach |= pawnAttacks(c, popLowest(b));
    for (Bitboard b = board.pieces(c, KING); b;) kingReach |= kingAttacks(popLowest(b));
    context.attackedBy[c][PAWN] = pawnReach;
    context.attackedBy[c][KING] = kingReach;
    context.attackedTwice[c] = pawnReach & kingReach;
    context.attackedBy[c][NO_KIND] = pawnReach | kingReach;
    for (int kind = KNIGHT; kind <= QUEEN; ++kind) {
      for (Bitboard b = board.pieces(c, PieceType(kind)); b;) {
        const Square s = popLowest(b);
        const Bitboard reach = kind == KNIGHT   ? knightAttacks(s)
                               : kind == BISHOP ? bishopAttacks(s, board.occupied())
                               : kind == ROOK   ? rookAttacks(s, board.occupied())
                                                : queenAttacks(s, board.occupied());
        context.attackedTwice[c] |= context.attackedBy[c][NO_KIND] & reach;
        context.attackedBy[c][NO_KIND] |= reach;
        context.attackedBy[c][kind] |= reach;
      }
    }
  }
  return context;
}

int traced(int row, Color c, int half) { return int(std::lround(EvalTrace[row][c][half] * 248.0)); }

struct Expected {
  int mg, eg;
};

void expectScore(Score s, Expected e) {
  EXPECT_EQ(mgPart(s), e.mg);
  EXPECT_EQ(egPart(s), e.eg);
}

void expectTraced(int row, Color c, Expected e) {
  EXPECT_EQ(traced(row, c, 0), e.mg) << "row " << row << " colour " << c;
  EXPECT_EQ(traced(row, c, 1), e.eg) << "row " << row << " colour " << c;
}

using TermFunction = Score (*)(const Board&, const EvalContext&, Color);

struct TermCase {
  const char* fen;
  int ruleSet;
  Expected white, black;
};

// Checks the term for both colours, then the whole row of the breakdown when
// the term is all that row holds in these positions.
void checkTerm(const TermCase& c, TermFunction term, int row) {
  SCOPED_TRACE(c.fen);
  auto position = setUp(c.fen, c.ruleSet);
  const EvalContext context = attackMapsOf(position->board);
  expectScore(term(position->board, context, WHITE), c.white);
  expectScore(term(position->board, context, BLACK), c.black);
  if (row == UNTRACED_ROW) return;
  traceEvaluation(position->board, testing::evalCaches());
  expectTraced(row, WHITE, c.white);
  expectTraced(row, BLACK, c.black);
}

// ---------------------------------------------------------------- capture threats

TEST(VariantTermsCaptureThreats, WorkedPositions) {
  const TermCase cases[] = {
      // Only the knight can take the undefended pawn and Black attacks nothing:
      // row 0, knight column, and no own count or offers for White. Black's
      // push to d4 is not attacked.
      {"8/8/8/3p4/8/2N5/8/8 w - - 0 1", GIVEAWAY, {-160, -112}, {0, 0}},
      // The same with the pawn defended by e6: row 1. Neither push of Black's
      // reaches a square White attacks.
      {"8/8/4p3/3p4/8/2N5/8/8 w - - 0 1", GIVEAWAY, {-124, -87}, {0, 0}},
      // Knight and bishop both hit d5: column 0 for each kind.
      {"8/8/8/3p4/8/1BN5/8/8 w - - 0 1", GIVEAWAY, {-2 * 27, -2 * 140}, {0, 0}},
      // Both sides can capture (row 2): the capture, our piece count, then the
      // offer of e4 that the knight alone covers, once plain and once loose.
      // Black: bishop column, two pieces, and no offer White attacks.
      {"8/8/8/b2p4/8/2N5/8/8 w - - 0 1",
       GIVEAWAY,
       {-121 - 122 + 216 + 441, -183 - 119 + 279 + 341},
       {-140 - 2 * 122, -37 - 2 * 119}},
      // Pawns on both sides: White's capture is defended and White is
      // threatened (row 3, pawn column); Black is in row 2. No push of either
      // side lands on an attacked square.
      {"8/8/2p5/3p4/4P3/8/8/8 w - - 0 1", GIVEAWAY, {-72 - 122, -124 - 119}, {-102 - 2 * 122, -95 - 2 * 119}},
      // Nothing to capture. Black's push to e5 is attacked but covered by d6,
      // so it is an offer without being loose; White's knight offers e5, which
      // only the knight covers.
      {"8/8/3pp3/8/8/5N2/8/8 w - - 0 1", GIVEAWAY, {216 + 441, 279 + 341}, {216, 279}},
      // Losers: the king alone takes the knight; Black's knight offers f1.
      // The pawns keep the game going: a bare king has already won at losers.
      {"4k3/p7/8/8/8/8/3n3P/4K3 w - - 0 1", LOSERS, {-146, -123}, {216 + 441, 279 + 341}},
  };
  for (const TermCase& c : cases) checkTerm(c, captureThreatTerm, THREATS_ROW);
}

TEST(VariantTermsCaptureThreats, DoublePushOffersTheSquareItReaches) {
  // e7-e5 reaches the square the knight attacks, and nothing of Black's
  // covers it, so the offer is loose too; e6 is safe from the knight.
  const TermCase c = {"8/4p3/8/8/8/5N2/8/8 w - - 0 1", GIVEAWAY, {0, 0}, {216 + 441, 279 + 341}};
  checkTerm(c, captureThreatTerm, THREATS_ROW);
}

// ---------------------------------------------------------------- checks given

TEST(VariantTermsChecksGiven, BonusByChecksAlreadyGiven) {
  const struct {
    const char* counters;
    Expected white, black;
  } cases[] = {
      {"3+3", {0, 0}, {0, 0}},
      {"2+3", {489, 373}, {0, 0}},
      {"1+2", {1998, 1102}, {489, 373}},
      {"3+1", {0, 0}, {1998, 1102}},
  };
  for (const auto& c : cases) {
    const std::string fen = std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ") + c.counters + " 0 1";
    SCOPED_TRACE(fen);
    auto position = setUp(fen, THREE_CHECK);
    const EvalContext context = attackMapsOf(position->board);
    expectScore(checksGivenTerm(position->board, context, WHITE), c.white);
    expectScore(checksGivenTerm(position->board, context, BLACK), c.black);
  }
}

TEST(VariantTermsChecksGiven, TwoChecksGivenEnterTheThreatsRow) {
  auto fresh = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 3+3 0 1", THREE_CHECK);
  traceEvaluation(fresh->board, testing::evalCaches());
  const int before[2][2] = {{traced(THREATS_ROW, WHITE, 0), traced(THREATS_ROW, WHITE, 1)},
                            {traced(THREATS_ROW, BLACK, 0), traced(THREATS_ROW, BLACK, 1)}};
  auto checked = setUp("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 1+3 0 1", THREE_CHECK);
  traceEvaluation(checked->board, testing::evalCaches());
  expectTraced(THREATS_ROW, WHITE, {before[WHITE][0] + 1998, before[WHITE][1] + 1102});
  expectTraced(THREATS_ROW, BLACK, {before[BLACK][0], before[BLACK][1]});
}

// ---------------------------------------------------------------- horde

TEST(VariantTermsHorde, BreakthroughAgainstTheKinglessSide) {
  const TermCase cases[] = {
      // Start position: the thinnest wall is 4 pawns (files a and h), 36 pawns,
      // (2556, 2196) / 5, halved for the queen.
      {"rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", HORDE, {0, 0}, {255, 219}},
      // A rook that already reaches rank 1: no division by the wall; quartered
      // without a queen: (497, 427) / 4.
      {"7k/7r/8/8/8/8/PPPPPPP1/8 w - - 0 1", HORDE, {0, 0}, {124, 106}},
      // A queen in front of a wall one pawn thick at the edge (file h):
      // (639, 549) / 2, halved.
      {"3qk3/8/8/8/8/P7/PPPPPPPP/8 w - - 0 1", HORDE, {0, 0}, {159, 137}},
      // No rook or queen: nothing.
      {"3nk3/8/8/8/8/P7/PPPPPPPP/8 w - - 0 1", HORDE, {0, 0}, {0, 0}},
  };
  for (const TermCase& c : cases) checkTerm(c, hordeBreakthrough, UNTRACED_ROW);
}

TEST(VariantTermsHorde, BreakthroughIsPartOfTheAttackersThreats) {
  // Neither the king nor the rook attacks a pawn, so Black's threats row
  // holds the breakthrough alone.
  auto position = setUp("7k/7r/8/8/8/8/PPPPPPP1/8 w - - 0 1", HORDE);
  traceEvaluation(position->board, testing::evalCaches());
  expectTraced(THREATS_ROW, BLACK, {124, 106});
}

TEST(VariantTermsHorde, StartPositionThreatsRow) {
  // Black's pushes all land on squares the horde's pawns hold and nothing of
  // White's is attacked, so the row is the breakthrough alone.
  auto position = setUp(initialFens[HORDE], HORDE);
  traceEvaluation(position->board, testing::evalCaches());
  expectTraced(THREATS_ROW, BLACK, {255, 219});
}

// ---------------------------------------------------------------- king of the hill

TEST(VariantTermsCentreReach, WorkedPositions) {
  const TermCase cases[] = {
      // White king d3: d4 and e4 are one step away and unguarded (index 0),
      // d5 and e5 two (index 1). The black king on h8 is 4, 4, 4, 3 away, and
      // d4 and e4 are guarded by the white king.
      {"7k/8/8/8/8/3K4/8/8 w - - 0 1",
       KING_OF_THE_HILL,
       {2 * 1991 + 2 * 448, 2 * 1658 + 2 * 364},
       {2 * 50 + 80 + 163, 2 * 50 + 89 + 176}},
      // An own rook standing on e4 and a knight guarding d4 each cost White one
      // step: index 1 everywhere. For Black, d4 is guarded twice (index 5), e4
      // and e5 once each.
      {"k7/8/8/5n2/4R3/3K4/8/8 w - - 0 1",
       KING_OF_THE_HILL,
       {4 * 448, 4 * 364},
       {0 + 50 + 163 + 50, 0 + 50 + 176 + 50}},
      // A third guard of d4 and a second of e5: the effort is capped at 5.
      {"k7/8/8/5n2/4R3/3K1N2/8/8 w - - 0 1", KING_OF_THE_HILL, {4 * 448, 4 * 364}, {50 + 163, 50 + 176}},
  };
  for (const TermCase& c : cases) checkTerm(c, centreReachTerm, PASSED_PAWNS_ROW);
}

// ---------------------------------------------------------------- racing kings

TEST(VariantTermsKingRace, WorkedPositions) {
  const TermCase cases[] = {
      // White king g7 with f8, g8 and h8 all attacked: one move plus one.
      // Black's king on a1 finds a free square on every rank.
      {"r7/6K1/8/8/8/8/8/k7 w - - 0 1", RACING_KINGS, {4372, 3800}, {0, 0}},
      // The knight on g8 stops the rook short of h8, which is free: one move.
      {"r5n1/6K1/8/8/8/8/8/k7 w - - 0 1", RACING_KINGS, {5931, 5364}, {0, 0}},
      // Rank 8 within reach is filled with White's own pieces.
      {"5NBN/6K1/8/8/8/8/8/k7 w - - 0 1", RACING_KINGS, {4372, 3800}, {0, 0}},
      // King e4: four moves, plus one for rank 5, which the rook sweeps.
      {"8/8/8/r7/4K3/8/8/7k w - - 0 1", RACING_KINGS, {960, 914}, {0, 0}},
      // King e1: seven moves plus one for rank 2, which the rook sweeps,
      // capped at seven. Black's king on h2 needs six.
      {"8/8/8/8/8/8/r6k/4K3 w - - 0 1", RACING_KINGS, {0, 0}, {518, 480}},
  };
  for (const TermCase& c : cases) checkTerm(c, kingRaceTerm, PASSED_PAWNS_ROW);
}

}  // namespace
}  // namespace tarvolen
