// The king square and the attack queries that every other Board operation
// builds on.
#include "position/board.h"

namespace tarvolen {

// With several kings of one colour this gives just the first listed; removePiece leaves NO_SQUARE
// in a vacated slot, hence the callers' tests.
Square Board::kingSquare(Color c) const { return locations[makePiece(c, KING)][0]; }

// Only the slider lines follow `occupancy`; the attackers come from the Board's sets, so a piece
// taken out of `occupancy` still counts unless the caller masks it.
Bitboard Board::attackersTo(Square s, Bitboard occupancy) const {
  // Pawn lookups swap colours: a white pawn attacks s exactly when a black pawn on s would attack
  // it.
  return (pawnAttacks(BLACK, s) & pieces(WHITE, PAWN)) |
         (pawnAttacks(WHITE, s) & pieces(BLACK, PAWN)) |
         (knightAttacks(s) & kindSets[KNIGHT]) |
         (rookAttacks(s, occupancy) & (kindSets[ROOK] | kindSets[QUEEN])) |
         (bishopAttacks(s, occupancy) & (kindSets[BISHOP] | kindSets[QUEEN])) |
         (kingAttacks(s) & kindSets[KING]);
}

// Needs the pieces and toMove already settled, since checkingSquares serve the side to move.
void Board::refreshCheckInfo(UndoRecord& record) const {
  const bool kingless = !ruleSet->royalKing;
  for (int c = 0; c < 2; ++c) {
    record.kingBlockers[c] = 0;
    record.kingPinners[c] = 0;
    Square kingSq = kingSquare(Color(c));
    if (kingless || kingSq == NO_SQUARE) continue;
    Color enemy = Color(c ^ 1);
    Bitboard snipers =
        ((emptyBoardAttacks[ROOK][kingSq] & pieces(ROOK, QUEEN)) |
         (emptyBoardAttacks[BISHOP][kingSq] & pieces(BISHOP, QUEEN))) &
        colorSets[enemy];
    while (snipers) {
      Square sniperSq = popLowest(snipers);
      Bitboard between = squaresBetween[sniperSq][kingSq] & occupied();
      // Exactly one piece must stand between: king e1, enemy rook e8, lone knight e4 marks e4.
      if (between && !hasMoreThanOne(between)) {
        record.kingBlockers[c] |= between;
        // An enemy blocker pins nothing, but may uncover check by moving.
        if (between & colorSets[c]) record.kingPinners[c] |= squareBit[sniperSq];
      }
    }
  }

  // Cleared before the early return so that no stale squares survive; the KING entry stays empty.
  for (int k = 0; k < 8; ++k) record.checkingSquares[k] = 0;
  Square enemyKing = kingSquare(~toMove);
  if (kingless || enemyKing == NO_SQUARE) return;
  record.checkingSquares[PAWN] = pawnAttacks(~toMove, enemyKing);
  record.checkingSquares[KNIGHT] = knightAttacks(enemyKing);
  record.checkingSquares[BISHOP] = bishopAttacks(enemyKing, occupied());
  record.checkingSquares[ROOK] = rookAttacks(enemyKing, occupied());
  record.checkingSquares[QUEEN] = record.checkingSquares[BISHOP] | record.checkingSquares[ROOK];
}

}  // namespace tarvolen
