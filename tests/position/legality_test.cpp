// Single-move queries: legality of pseudo-legal moves, check detection, static
// exchange and the compulsory-capture tests, for every rule set. Moves are
// written in coordinate notation and encoded here from the position alone, so
// the tables do not lean on the move generator they help to build.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "engine/notation.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

Square squareFromText(const std::string& text) { return makeSquare(text[0] - 'a', text[1] - '1'); }

// "e2e4", "e7e8q", "b7b8k" (promotion to a king), "N@e4" (a drop of the side
// to move), castling as the king taking its own rook ("e1h1"); a pawn moving
// diagonally onto an empty square takes en passant.
Move encodeMove(const Board& board, const std::string& text) {
  if (text[1] == '@') {
    const int kind = std::string(" PNBRQK").find(char(std::toupper(text[0])));
    return makeDrop(makePiece(board.toMove, kind), squareFromText(text.substr(2)));
  }
  const Square from = squareFromText(text.substr(0, 2));
  const Square to = squareFromText(text.substr(2, 2));
  const Piece moving = board.pieceAt[from];
  if (text.size() == 5) {
    const char letter = text[4];
    if (letter == 'k') return makeKingPromotion(from, to);
    return makePromotion(from, to, int(std::string("  nbrq").find(letter)));
  }
  if (kindOf(moving) == KING && board.pieceAt[to] == makePiece(colorOf(moving), ROOK))
    return makeCastling(from, to);
  if (kindOf(moving) == PAWN && fileOf(from) != fileOf(to) && board.pieceAt[to] == EMPTY)
    return makeEnPassant(from, to);
  return makeMove(from, to);
}

struct Position {
  Board board;
  UndoRecord record{};
  Position(const std::string& fen, Variant variant, bool chess960 = false) {
    board.setFromFen(fen, chess960, variant, &record);
  }
};

class LegalityTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

struct MoveCase {
  Variant variant;
  const char* fen;
  const char* move;
  bool expected;
};

std::string describe(const MoveCase& c) {
  return std::string(variantNames[c.variant]) + " " + c.fen + " " + c.move;
}

TEST_F(LegalityTest, IsLegalTable) {
  const MoveCase cases[] = {
      // A pinned rook may slide along the pin but not leave it.
      {CHESS, "4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2e5", true},
      {CHESS, "4r1k1/8/8/8/8/8/4R3/4K3 w - - 0 1", "e2d2", false},
      // The king may not step away from a rook along the rook's own line.
      {CHESS, "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1f1", false},
      {CHESS, "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1e2", true},
      {CHESS, "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1d2", true},
      {CHESS, "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1e2", false},
      {CHESS, "4k3/8/8/8/8/8/3r4/4K3 w - - 0 1", "e1f1", true},
      // En passant that takes both pawns off the king's rank.
      {CHESS, "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", "e5d6", false},
      {CHESS, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
      // En passant may not leave another checker standing.
      {CHESS, "4k3/8/8/3pP3/8/5n2/8/4K3 w - d6 0 1", "e5d6", false},
      // Drops: from the own pocket, onto empty squares, and in check only between king and checker.
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", "N@e4", true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", "B@e4", false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[n] w - - 0 1", "N@e4", false},
      {CRAZYHOUSE, "4k3/8/8/8/4p3/8/8/4K3[N] w - - 0 1", "N@e4", false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/r3K3[N] w - - 0 1", "N@c1", true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/r3K3[N] w - - 0 1", "N@e4", false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[P] w - - 0 1", "P@e8", false},
      {BUGHOUSE, "4k3/8/8/8/8/8/8/4K3[Q] w - - 0 1", "Q@d8", true},
      // Castling that the generator produced is legal.
      {CHESS, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", true},
      {ATOMIC, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", true},
      // Atomic: touching kings cannot check, so such a square is safe even under attack.
      {ATOMIC, "8/8/8/8/8/4k3/r7/4K3 w - - 0 1", "e1e2", true},
      {ATOMIC, "8/8/8/8/8/4k3/r7/4K3 w - - 0 1", "e1f2", true},
      {CHESS, "8/8/8/8/8/4k3/r7/4K3 w - - 0 1", "e1e2", false},
      // Atomic: while the kings touch, the king may still not leave them for an attacked square.
      {ATOMIC, "8/8/8/4k3/r2K4/8/8/8 w - - 0 1", "d4c4", false},
      {ATOMIC, "8/8/8/4k3/r2K4/8/8/8 w - - 0 1", "d4c3", true},
      {ATOMIC, "8/8/8/4k3/r2K4/8/8/8 w - - 0 1", "d4e4", true},
      // Atomic: with touching kings a pinned piece moves freely.
      {ATOMIC, "8/8/8/4k3/r1NK4/8/8/8 w - - 0 1", "c4e3", true},
      {CHESS, "8/8/8/4k3/r1NK4/8/8/8 w - - 0 1", "c4e3", false},
      // Atomic: a capture next to the own king blows it up; the king never captures.
      {ATOMIC, "4k3/8/8/8/8/8/R2n4/4K3 w - - 0 1", "a2d2", false},
      {ATOMIC, "4k3/8/8/8/8/8/3n4/4K3 w - - 0 1", "e1d2", false},
      // Atomic: exploding the enemy king wins even while in check.
      {ATOMIC, "r6k/6n1/8/8/8/8/1B6/K7 w - - 0 1", "b2g7", true},
      {ATOMIC, "r6k/6n1/8/8/3p4/8/1B6/K7 w - - 0 1", "b2d4", false},
      // Atomic: a capture that explodes the checker answers the check.
      {ATOMIC, "rn5k/8/8/8/8/8/8/KR6 w - - 0 1", "b1b8", true},
      // Atomic: a pinned capturer may go when the blast removes the pinner, not otherwise.
      {ATOMIC, "7k/8/8/8/4r3/5p2/4B3/4K3 w - - 0 1", "e2f3", true},
      {ATOMIC, "4r2k/8/8/8/8/3p4/4B3/4K3 w - - 0 1", "e2d3", false},
      // Atomic en passant: the explosion can open a line to the own king.
      {ATOMIC, "4k3/8/8/3pP3/8/8/4R3/4K3 w - d6 0 1", "e5d6", true},
      {ATOMIC, "4r1k1/8/8/3pP3/8/8/4B3/4K3 w - d6 0 1", "e5d6", true},
      {ATOMIC, "4r1k1/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
      {ATOMIC, "4r1k1/8/4B3/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
      // Racing kings: a check is never allowed, not even a capture.
      {RACING_KINGS, "k7/8/8/8/n6R/8/8/7K w - - 0 1", "h4a4", false},
      {RACING_KINGS, "k7/8/8/8/n6R/8/8/7K w - - 0 1", "h4h8", false},
      {RACING_KINGS, "k7/8/8/8/n6R/8/8/7K w - - 0 1", "h4h5", true},
      {RACING_KINGS, "k7/8/8/8/8/8/8/1B5K w - - 0 1", "h1g2", true},
      {RACING_KINGS, "k7/8/8/8/8/8/1R6/1B5K w - - 0 1", "b2c2", true},
      {RACING_KINGS, "7k/8/8/8/8/8/1N6/B6K w - - 0 1", "b2c4", false},
      {RACING_KINGS, "7k/8/8/8/8/8/1N6/B6K w - - 0 1", "h1g1", true},
      // Horde: the kingless side has no king to expose; the other side does.
      {HORDE, "4k3/8/8/8/4Q3/8/PPPP4/PPPP4 w - - 0 1", "e4h7", true},
      {HORDE, "4k3/4n3/8/8/4Q3/8/PPPP4/PPPP4 b - - 0 1", "e7c6", false},
      {HORDE, "4k3/4n3/8/8/4Q3/8/PPPP4/PPPP4 b - - 0 1", "e8f8", true},
      // Giveaway: every pseudo-legal move is legal, kings included.
      {GIVEAWAY, "4k3/8/8/8/8/8/r7/K7 w - - 0 1", "a1b1", true},
      {SUICIDE, "8/8/8/8/8/8/r7/K7 w - - 0 1", "a1b2", true},
      {LOSERS, "4k3/8/8/8/8/8/r7/K7 w - - 0 1", "a1b2", false},
      {LOSERS, "4k3/8/8/8/8/8/r7/K7 w - - 0 1", "a1b1", true},
  };
  for (const MoveCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(position.board.isLegal(encodeMove(position.board, c.move)), c.expected) << describe(c);
  }
}

TEST_F(LegalityTest, GivesCheckTable) {
  const MoveCase cases[] = {
      {CHESS, "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", false},
      {CHESS, "4k3/8/8/8/8/5N2/8/4K3 w - - 0 1", "f3d6", true},
      // Discovered check, and a blocker that stays on the line.
      {CHESS, "4k3/8/8/4N3/8/8/8/4RK2 w - - 0 1", "e5c4", true},
      {CHESS, "4k3/8/8/8/8/4R3/8/4QK2 w - - 0 1", "e3e6", true},
      {CHESS, "4k3/8/8/8/8/4R3/8/4QK2 w - - 0 1", "e3e5", true},
      {CHESS, "4k3/8/4p3/8/8/4R3/8/4QK2 w - - 0 1", "e3e5", false},
      // Promotions: the new piece checks from its square, with the pawn's square empty.
      {CHESS, "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
      {CHESS, "k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", false},
      {CHESS, "8/1P6/8/8/8/8/1k6/4K3 w - - 0 1", "b7b8r", true},
      {CHESS, "8/1P6/8/8/8/8/1k6/4K3 w - - 0 1", "b7b8b", false},
      {CHESS, "5n2/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7f8n", false},
      {CHESS, "5n2/4P3/6k1/8/8/8/8/4K3 w - - 0 1", "e7f8n", true},
      // En passant: the taken pawn can uncover a rook along the rank.
      {CHESS, "8/8/8/1k1pP2R/8/8/8/4K3 w - d6 0 1", "e5d6", true},
      {CHESS, "8/8/8/3pP3/8/8/8/k3K3 w - d6 0 1", "e5d6", false},
      {CHESS, "8/8/2k5/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
      {CHESS, "8/8/8/2kpP3/8/8/8/4K3 w - d6 0 1", "e5d6", false},
      {CHESS, "8/8/8/3pP3/2k5/8/8/4K3 w - d6 0 1", "e5d6", false},
      {CHESS, "8/4k3/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
      // Castling: the rook checks from its new square.
      {CHESS, "5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", true},
      {CHESS, "3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1a1", true},
      {CHESS, "4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1h1", false},
      // Drops check from the dropped piece's square.
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "Q@a4", true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "Q@b3", false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "N@d6", true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "N@d5", false},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "P@d7", true},
      {LOOP, "4k3/8/8/8/8/8/8/4K3[QNP] w - - 0 1", "P@e7", false},
      // Atomic: the explosion can clear a line; touching kings never check.
      {ATOMIC, "4k3/8/8/8/4n3/3p4/1N6/K3R3 w - - 0 1", "b2d3", true},
      {ATOMIC, "4k3/8/8/8/4n3/3p4/1N6/K3R3 w - - 0 1", "b2a4", false},
      {ATOMIC, "4k3/8/4K3/8/8/8/8/4R3 w - - 0 1", "e6d7", false},
      {CHESS, "4k3/8/4K3/8/8/8/8/4R3 w - - 0 1", "e6d7", true},
      {ATOMIC, "4k3/8/4K3/8/8/8/8/4R3 w - - 0 1", "e6f6", true},
      {ATOMIC, "4k3/3p4/8/8/8/8/8/3QK3 w - - 0 1", "d1d7", false},
      {ATOMIC, "4k3/8/8/8/8/8/3p4/R2QK3 w - - 0 1", "d1d2", false},
      {ATOMIC, "3rk3/8/8/3n4/8/8/8/3QK3 w - - 0 1", "d1d5", false},
      {ATOMIC, "4k3/8/8/1n6/8/3p4/8/B3K3 w - - 0 1", "a1d4", false},
      {ATOMIC, "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", false},
      // Atomic: a king stepping out of the touch turns every attack on the enemy king into check.
      {ATOMIC, "8/8/1k6/1KQ5/8/8/8/8 w - - 0 1", "b5a4", true},
      {ATOMIC, "8/8/1k6/1KQ5/8/8/8/8 w - - 0 1", "b5a5", false},
      {ATOMIC, "8/8/1k6/1KN5/8/8/8/8 w - - 0 1", "b5b4", false},
      {ATOMIC, "8/8/1k6/1K6/2N5/8/8/8 w - - 0 1", "b5a4", true},
      // Atomic: castling next to the enemy king gives no check.
      {ATOMIC, "8/8/8/8/8/8/2k5/rR4KR w HB - 0 1", "g1b1", false},
      // Kingless sides cannot be checked.
      {HORDE, "4k3/8/8/8/8/8/PPPPPPPP/PPPPPPPP b - - 0 1", "e8d8", false},
      {GIVEAWAY, "4k3/8/8/8/8/8/8/4K2R w - - 0 1", "h1h8", false},
      {THREE_CHECK, "4k3/8/8/8/8/8/8/4K2R w - - 3+3 0 1", "h1h8", true},
  };
  for (const MoveCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(position.board.givesCheck(encodeMove(position.board, c.move)), c.expected) << describe(c);
  }
}

TEST_F(LegalityTest, IsCaptureAndMovedPiece) {
  Position position("r3k3/1P6/8/3pP3/8/8/8/R3K2n[N] w Qq d6 0 1", CRAZYHOUSE);
  const Board& board = position.board;
  EXPECT_TRUE(board.isCapture(encodeMove(board, "e5d6")));
  EXPECT_TRUE(board.isCapture(encodeMove(board, "b7a8q")));
  EXPECT_FALSE(board.isCapture(encodeMove(board, "b7b8q")));
  EXPECT_FALSE(board.isCapture(encodeMove(board, "e1a1")));
  EXPECT_FALSE(board.isCapture(encodeMove(board, "N@e4")));
  EXPECT_FALSE(board.isCapture(encodeMove(board, "e1e2")));
  EXPECT_TRUE(board.isCapture(encodeMove(board, "a1a8")));
  EXPECT_EQ(board.movedPiece(encodeMove(board, "N@e4")), WHITE_KNIGHT);
  EXPECT_EQ(board.movedPiece(encodeMove(board, "e1a1")), WHITE_KING);
  EXPECT_EQ(board.movedPiece(encodeMove(board, "b7a8q")), WHITE_PAWN);

  Position giveaway("8/8/8/8/8/8/1p6/8 b - - 0 1", GIVEAWAY);
  EXPECT_FALSE(giveaway.board.isCapture(encodeMove(giveaway.board, "b2b1k")));
}

struct ExchangeCase {
  Variant variant;
  const char* fen;
  const char* move;
  Value threshold;
  bool expected;
};

TEST_F(LegalityTest, ExchangeAtLeastTable) {
  const ExchangeCase cases[] = {
      // Pawn takes a knight defended by a pawn: wins knight minus pawn (753 - 188).
      {CHESS, "4k3/8/3p4/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", 565, true},
      {CHESS, "4k3/8/3p4/4n3/3P4/8/8/4K3 w - - 0 1", "d4e5", 566, false},
      // Knight takes a pawn defended by a pawn: loses 565.
      {CHESS, "4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", 0, false},
      {CHESS, "4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", -565, true},
      {CHESS, "4k3/8/3p4/4p3/8/5N2/8/4K3 w - - 0 1", "f3e5", -564, false},
      // An undefended piece is won whole.
      {CHESS, "4k3/8/8/4r3/8/5N2/8/4K3 w - - 0 1", "f3e5", 1285, true},
      {CHESS, "4k3/8/8/4r3/8/5N2/8/4K3 w - - 0 1", "f3e5", 1286, false},
      // Rook takes a pawn defended by a rook: the queen behind our rook joins in.
      {CHESS, "3rk3/8/8/3p4/8/3R4/8/3QK3 w - - 0 1", "d3d5", 188, true},
      {CHESS, "3rk3/8/8/3p4/8/3R4/8/3QK3 w - - 0 1", "d3d5", 189, false},
      {CHESS, "3rk3/8/8/3p4/8/3R4/8/4K3 w - - 0 1", "d3d5", 0, false},
      // A pinned defender does not defend while its pinner stands.
      {CHESS, "4k3/4n3/8/3p4/8/2N5/8/K3R3 w - - 0 1", "c3d5", 0, true},
      {CHESS, "4k3/4n3/8/3p4/8/2N5/8/K7 w - - 0 1", "c3d5", 0, false},
      // A defending king recaptures only when nothing can take it back.
      {CHESS, "8/8/8/3pk3/8/8/8/3RK3 w - - 0 1", "d1d5", 0, false},
      {CHESS, "8/8/8/3pk3/8/8/8/3RK2R w - - 0 1", "d1d5", 0, false},
      {CHESS, "3R4/8/8/3pk3/8/8/8/3RK3 w - - 0 1", "d1d5", 188, true},
      // En passant wins a pawn; a quiet move into a pawn's attack loses the piece.
      {CHESS, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 188, true},
      {CHESS, "4k3/8/4p3/8/8/4N3/8/4K3 w - - 0 1", "e3d5", -753, true},
      {CHESS, "4k3/8/4p3/8/8/4N3/8/4K3 w - - 0 1", "e3d5", -752, false},
      {CHESS, "4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "g1f3", 1, false},
      // Castling holds when nothing is asked of it.
      {CHESS, "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", 0, true},
      {CHESS, "4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1h1", 1, false},
      // Crazyhouse halves the threshold: 1 becomes 0.
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K1N1[] w - - 0 1", "g1f3", 1, true},
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K1N1[] w - - 0 1", "g1f3", 2, false},
      {BUGHOUSE, "4k3/8/8/8/8/8/8/4K3[N] w - - 0 1", "N@e4", 0, true},
      {LOOP, "4k3/8/8/3p4/8/8/8/4K3[N] w - - 0 1", "N@e4", 0, false},
      // Threecheck: a checking sacrifice passes whatever the threshold.
      {THREE_CHECK, "4k3/8/8/8/8/8/8/3QK3 w - - 3+3 0 1", "d1d7", 500, true},
      {CHESS, "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "d1d7", 500, false},
      {THREE_CHECK, "4k3/8/8/8/8/8/8/3QK3 w - - 3+3 0 1", "d1d6", 1, false},
      // Atomic: a capture must gain strictly more than the threshold.
      {ATOMIC, "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, false},
      {ATOMIC, "4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", "e3d5", -1, true},
      {ATOMIC, "4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", "d1d7", 20000, true},
      // Atomic quiet moves: a recapture that blows up more of the enemy than of us is no threat.
      {ATOMIC, "4k3/8/2r1p3/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, true},
      {ATOMIC, "4k3/8/4p3/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, false},
      {ATOMIC, "8/8/2k1p3/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, true},
      {ATOMIC, "4k3/8/4p3/8/2K5/4N3/8/8 w - - 0 1", "e3d5", -10000, false},
      {ATOMIC, "4k3/8/8/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 1, false},
      {ATOMIC, "4k3/8/8/8/8/4N3/8/4K3 w - - 0 1", "e3d5", 0, true},
  };
  for (const ExchangeCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(position.board.exchangeAtLeast(encodeMove(position.board, c.move), c.threshold),
              c.expected)
        << variantNames[c.variant] << " " << c.fen << " " << c.move << " " << c.threshold;
  }
}

TEST_F(LegalityTest, AtomicCaptureValue) {
  // Captured pawn 300 + exploded black knight 474 - our exploded bishop 652 - our rook 899.
  Position mixed("4k3/8/4n3/3p4/2B5/8/8/3RK3 w - - 0 1", ATOMIC);
  EXPECT_EQ(mixed.board.atomicCaptureValue(encodeMove(mixed.board, "d1d5")), 300 + 474 - 652 - 899);
  Position even("4k3/8/8/3n4/8/4N3/8/4K3 w - - 0 1", ATOMIC);
  EXPECT_EQ(even.board.atomicCaptureValue(encodeMove(even.board, "e3d5")), 0);
  Position regicide("4k3/3p4/8/8/8/8/8/3RK3 w - - 0 1", ATOMIC);
  EXPECT_EQ(regicide.board.atomicCaptureValue(encodeMove(regicide.board, "d1d7")), MATE_VALUE);
  // En passant: the taken pawn does not stand on the target and counts nothing.
  Position passant("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", ATOMIC);
  EXPECT_EQ(passant.board.atomicCaptureValue(encodeMove(passant.board, "e5d6")), -300);
}

struct CaptureCase {
  Variant variant;
  const char* fen;
  bool expected;
};

TEST_F(LegalityTest, CanCaptureTable) {
  const CaptureCase cases[] = {
      {GIVEAWAY, "8/8/8/3pP3/8/8/8/8 w - d6 0 1", true},
      {GIVEAWAY, "8/8/8/3pP3/8/8/8/8 w - - 0 1", false},
      {GIVEAWAY, "8/8/8/8/8/8/8/R6r w - - 0 1", true},
      {GIVEAWAY, "8/8/8/8/8/8/8/R5Pr w - - 0 1", false},
      {SUICIDE, "8/8/8/8/8/8/1p6/K7 w - - 0 1", true},
      {SUICIDE, "8/8/8/8/8/1p6/8/K7 w - - 0 1", false},
      {SUICIDE, "8/8/8/8/8/8/8/K6k b - - 0 1", false},
      {GIVEAWAY, "8/8/8/8/2n5/8/1P6/8 w - - 0 1", false},
      {GIVEAWAY, "8/8/8/8/8/2n5/1P6/8 w - - 0 1", true},
      {GIVEAWAY, "8/1p6/2N5/8/8/8/8/8 b - - 0 1", true},
  };
  for (const CaptureCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(position.board.canCapture(), c.expected) << variantNames[c.variant] << " " << c.fen;
  }
}

TEST_F(LegalityTest, CanCaptureLegallyTable) {
  const CaptureCase cases[] = {
      {LOSERS, "4k3/8/8/8/8/5n2/8/R3K3 w - - 0 1", false},
      {LOSERS, "4k3/8/8/8/8/8/8/R1n1K3 w - - 0 1", true},
      // In check, the other pieces count only when they take the checker...
      {LOSERS, "4r1k1/8/8/3p4/8/2N5/8/4K3 w - - 0 1", false},
      {LOSERS, "4r1k1/8/8/3p4/B7/2N5/8/4K3 w - - 0 1", true},
      // ...but the king steps out of check by taking any undefended piece,
      // also in double check.
      {LOSERS, "4r1k1/8/8/8/8/8/3n4/4K3 w - - 0 1", true},
      {LOSERS, "4r1k1/8/8/8/8/3n4/8/3bK3 w - - 0 1", true},
      {LOSERS, "rn2kbnr/ppp1p1pp/5p2/7P/1P6/5b1B/P1q2K2/8 w kq - 0 14", true},
      // The king takes an undefended checker but not a defended one.
      {LOSERS, "4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", true},
      {LOSERS, "4k3/8/8/7b/8/8/4r3/4K3 w - - 0 1", false},
      // Double check: only the king may capture.
      {LOSERS, "4k3/8/8/8/8/3n4/4r3/4K1B1 w - - 0 1", true},
      {LOSERS, "4k3/8/8/8/8/3n4/5r2/2B1K2R w - - 0 1", false},
      // A pinned piece captures only along its pin line.
      {LOSERS, "4k3/4r3/8/8/3p4/8/4N3/4K3 w - - 0 1", false},
      {LOSERS, "4k3/8/8/8/3p4/8/4N3/4K3 w - - 0 1", true},
      {LOSERS, "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", true},
      // En passant counts when it keeps the king safe, and in check when it takes the checker.
      {LOSERS, "8/8/8/K2pP2r/8/8/8/7k w - d6 0 1", false},
      {LOSERS, "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},
      {LOSERS, "8/8/2p5/3pP3/4K3/8/8/7k w - d6 0 1", true},
      {LOSERS, "8/8/2p5/3p4/4K3/8/8/7k w - - 0 1", false},
  };
  for (const CaptureCase& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(position.board.canCaptureLegally(), c.expected) << c.fen;
  }
}

struct SuitePosition {
  Variant variant;
  bool chess960;
  std::string fen;
};

// The rule set, Chess960 flag and FEN of every line of the shared perft suite.
std::vector<SuitePosition> suitePositions() {
  std::vector<SuitePosition> positions;
  std::ifstream file(testing::sharedPath("perft/suite.txt"));
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::stringstream fields(line);
    std::string name, flag, fen;
    std::getline(fields, name, ';');
    std::getline(fields, flag, ';');
    std::getline(fields, fen, ';');
    positions.push_back({variantFromName(name), flag == "1", fen});
  }
  return positions;
}

// Is the king of `side` attacked after the move, by the rules of the rule set?
bool kingExposed(const Board& board, Color side) {
  const Square kingSq = board.kingSquare(side);
  if (kingSq == NO_SQUARE) return board.variant() == ATOMIC;  // exploded, or a kingless horde
  if (board.variant() == ATOMIC) {
    const Square enemyKing = board.kingSquare(~side);
    if (enemyKing == NO_SQUARE || kingDistance[kingSq][enemyKing] == 1) return false;
  }
  return board.attackersTo(kingSq, board.occupied()) & board.pieces(~side);
}

// Checkers of the side to move, as a fresh set-up from FEN finds them.
Bitboard checkersFromScratch(const Board& board) {
  Board scratch;
  UndoRecord record{};
  scratch.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant(), &record);
  return scratch.checkers();
}

// Over every suite position and its children: isLegal of each pseudo-legal
// move agrees with making it and looking at the own king, and givesCheck
// agrees with the checkers of the position reached.
TEST_F(LegalityTest, AgreesWithMakingTheMove) {
  if (!testing::sharedAvailable()) GTEST_SKIP() << "shared data folder not found beside the project";
  const std::vector<SuitePosition> positions = suitePositions();
  if (positions.empty()) GTEST_SKIP() << "perft/suite.txt not found in the shared data folder";

  int checked = 0;
  for (const SuitePosition& position : positions) {
    Board board;
    UndoRecord root{};
    board.setFromFen(position.fen, position.chess960, position.variant, &root);
    const bool giveaway = board.variant() == GIVEAWAY;

    // The root and each of its legal children.
    std::vector<Move> firstMoves{NO_MOVE};
    for (const ScoredMove& scored : LegalMoveList(board)) firstMoves.push_back(scored.move);

    for (Move first : firstMoves) {
      UndoRecord firstRecord{};
      if (first != NO_MOVE) board.doMove(first, firstRecord, board.givesCheck(first));
      if (!board.ruleSetGameOver()) {
        ScoredMove buffer[MOVE_BUFFER_SIZE];
        ScoredMove* end = generateMoves(board, board.inCheck() ? EVASION : ALL_PSEUDO, buffer);
        for (ScoredMove* it = buffer; it != end; ++it) {
          const Move m = it->move;
          const std::string where = std::string(variantNames[position.variant]) + " " +
                                    position.fen + " then " + moveText(first, board.shuffleCastling) +
                                    " " + moveText(m, board.shuffleCastling);
          const bool legal = board.isLegal(m);
          const bool check = board.givesCheck(m);
          const Color us = board.toMove;
          UndoRecord record{};
          board.doMove(m, record, true);
          const bool ownKingSafe = giveaway || !kingExposed(board, us);
          const Bitboard checkers = checkersFromScratch(board);
          if (!giveaway) {
            const bool expectedLegal =
                ownKingSafe && !(board.variant() == RACING_KINGS && checkers);
            EXPECT_EQ(legal, expectedLegal) << where;
          }
          if (ownKingSafe) {
            EXPECT_EQ(check, checkers != 0) << where;
          }
          board.undoMove(m);
          ++checked;
        }
      }
      if (first != NO_MOVE) board.undoMove(first);
    }
  }
  EXPECT_GT(checked, 10000);
}

}  // namespace
}  // namespace tarvolen
