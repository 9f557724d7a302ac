// How games end: the rule-set endings (a king on the hill, three checks, all
// pieces lost, a king exploded, a race won), what having no legal move is worth
// in each rule set (the draws by the fifty-move rule and by repetition are in
// movegen/draw.cpp).
// Values are for the side to move: a win at distance ply from the search root
// is MATE_VALUE - ply.
#include "position/board.h"

namespace tarvolen {

namespace {

constexpr Bitboard HILL_SQUARES = (Bitboard(1) << SQ_D4) | (Bitboard(1) << SQ_E4) |
                                  (Bitboard(1) << SQ_D5) | (Bitboard(1) << SQ_E5);

// The side of the horde that has no king: white in the usual set-up, black
// when white is the side that owns one.
inline Color hordeSide(const Board& board) {
  return board.pieceTally[WHITE_KING] == 0 ? WHITE : BLACK;
}

enum class RaceResult { GOES_ON, DRAWN, WON, LOST };

// Racing kings, for the side to move. White moves first, so when white reaches
// rank 8 black gets one move to reach it too and draw; a black arrival ends
// the game at once.
RaceResult raceResult(const Board& board) {
  const Color us = board.toMove;
  const bool oursHome = board.kingOnGoal(us);
  const bool theirsHome = board.kingOnGoal(~us);
  if (oursHome && theirsHome) return RaceResult::DRAWN;
  if (oursHome) return RaceResult::WON;
  if (!theirsHome) return RaceResult::GOES_ON;

  const Square kingSq = board.kingSquare(us);
  if (us == BLACK && rankOf(kingSq) >= 6) {
    for (Bitboard goals = kingAttacks(kingSq) & RANK_8 & ~board.pieces(us); goals;) {
      const Square goal = popLowest(goals);
      if (!(board.attackersTo(goal, board.occupied()) & board.pieces(~us)))
        return RaceResult::GOES_ON;
    }
  }
  return RaceResult::LOST;
}

}  // namespace

bool Board::kingOnGoal(Color c) const { return pieces(c, KING) & RANK_8; }

bool Board::ruleSetGameOver() const {
  switch (ruleSet->gameEnd) {
    case GameEnd::NO_PIECES_LEFT: return pieceTally[WHITE * 8] == 0 || pieceTally[BLACK * 8] == 0;
    case GameEnd::KING_EXPLODED: return pieceTally[WHITE_KING] == 0 || pieceTally[BLACK_KING] == 0;
    case GameEnd::HORDE_TAKEN: return pieceTally[hordeSide(*this) * 8] == 0;
    case GameEnd::KING_ON_HILL: return pieces(KING) & HILL_SQUARES;
    case GameEnd::BARE_KING: return pieceTally[WHITE * 8] == 1 || pieceTally[BLACK * 8] == 1;
    case GameEnd::KING_RACE: return raceResult(*this) != RaceResult::GOES_ON;
    case GameEnd::THIRD_CHECK:
      return undoTop->checksDelivered[WHITE] >= CHECKS_TO_WIN || undoTop->checksDelivered[BLACK] >= CHECKS_TO_WIN;
    default: return false;
  }
}

Value Board::ruleSetOutcomeValue(int ply, Value drawValue) const {
  const Color us = toMove;
  const Color them = ~us;
  bool won = false;
  switch (ruleSet->gameEnd) {
    case GameEnd::NO_PIECES_LEFT: won = pieceTally[us * 8] == 0; break;
    case GameEnd::KING_EXPLODED: won = pieceTally[makePiece(them, KING)] == 0; break;
    case GameEnd::HORDE_TAKEN:
      won = false;
      break;  // only the side that lost everything can be to move
    case GameEnd::KING_ON_HILL: won = pieces(us, KING) & HILL_SQUARES; break;
    case GameEnd::BARE_KING: won = pieceTally[us * 8] == 1; break;
    case GameEnd::KING_RACE:
      switch (raceResult(*this)) {
        case RaceResult::DRAWN: return drawValue;
        case RaceResult::WON: won = true; break;
        default: won = false; break;
      }
      break;
    case GameEnd::THIRD_CHECK: won = undoTop->checksDelivered[us] >= CHECKS_TO_WIN; break;
    case GameEnd::NONE: break;
  }
  return won ? mateIn(ply) : matedIn(ply);
}

Value Board::valueWhenStalemated(int ply, Value drawValue) const {
  switch (ruleSet->stalemate) {
    case StalemateResult::WIN: return mateIn(ply);
    case StalemateResult::FEWER_PIECES_WIN: {
      const int ours = pieceTally[toMove * 8];
      const int theirs = pieceTally[(~toMove) * 8];
      return ours > theirs ? matedIn(ply) : ours < theirs ? mateIn(ply) : drawValue;
    }
    case StalemateResult::DRAW: break;
  }
  return drawValue;
}

Value Board::valueWhenMated(int ply) const {
  // In losers the aim is to be checkmated.
  return ruleSet->matedWins ? mateIn(ply) : matedIn(ply);
}

}  // namespace tarvolen
