// The pseudo-legality test for moves that did not come from this position's
// generators: hash moves and killer moves. It accepts exactly the moves the
// generators would write here (the check evasions when in check), except that
// the rare special moves are looked up in the legal list, and atomic captures
// and king steps out of check must also pass the legality test.
#include "movegen/movegen.h"
#include "movegen/rule_traits.h"

namespace tarvolen {

namespace {

using namespace movegen;

bool dropIsPseudoLegal(const Board& board, Move m) {
  if (!board.isCrazyhouseFamily() || (m & 0x0C00) != 0) return false;
  const Piece piece = droppedPiece(m);
  const Square to = moveTo(m);
  const PieceType kind = kindOf(piece);
  if (colorOf(piece) != board.toMove || kind < PAWN || kind > QUEEN) return false;
  if (board.pocket[piece] == 0 || board.pieceAt[to] != EMPTY) return false;
  if (kind == PAWN && (squareBit[to] & (RANK_1 | RANK_8))) return false;
  // In check a drop can only block the single checker.
  const Bitboard checkers = board.checkers();
  if (!checkers) return true;
  return !hasMoreThanOne(checkers) &&
         (squaresBetween[lowestSquare(checkers)][board.kingSquare(board.toMove)] & squareBit[to]);
}

// Does the piece on `from` reach `to` by its own way of moving?
template <class R>
bool hasMoveShape(const Board& board, Piece piece, Square from, Square to) {
  const Color us = colorOf(piece);
  if (kindOf(piece) != PAWN) return sliderAttacks(piece, from, board.occupied()) & squareBit[to];

  // A pawn reaching the last rank must promote, which is another move form.
  if (relativeRank(us, to) == 7) return false;
  if (pawnAttacks(us, from) & squareBit[to]) return board.pieceAt[to] != EMPTY;
  const int up = us == WHITE ? 8 : -8;
  if (board.pieceAt[to] != EMPTY) return false;
  if (to == from + up) return true;
  const int startRank = relativeRank(us, from);
  const bool mayDoublePush = startRank == 1 || (R::kHorde && startRank == 0);
  return mayDoublePush && to == from + 2 * up && board.pieceAt[from + up] == EMPTY;
}

template <class R>
bool plainMoveIsPseudoLegal(const Board& board, Move m) {
  const Color us = board.toMove;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const Piece piece = board.pieceAt[from];
  if (piece == EMPTY || colorOf(piece) != us || (board.pieces(us) & squareBit[to])) return false;
  if (!hasMoveShape<R>(board, piece, from, to)) return false;

  const bool capture = board.pieceAt[to] != EMPTY;
  if constexpr (R::kGiveaway)
    if (!capture && board.canCapture()) return false;
  bool mustCapture = false;
  if constexpr (R::kLosers) {
    mustCapture = board.canCaptureLegally();
    if (!capture && mustCapture) return false;
  }
  const bool kingMove = kindOf(piece) == KING;
  if constexpr (R::kAtomic) {
    if (capture && (kingMove || (squaresAround(board.kingSquare(us)) & squareBit[to]))) return false;
  }

  const Bitboard checkers = board.checkers();
  if (checkers) {
    if constexpr (R::kGiveaway || R::kRacing) return false;
    const Square kingSq = board.kingSquare(us);
    if (kingMove)
      return (evasionKingTargets<R>(board, us, kingSq, mustCapture) & squareBit[to]) &&
             board.isLegal(m);
    if constexpr (R::kAtomic)
      if (capture) return (atomicRescueTargets(board, us) & squareBit[to]) && board.isLegal(m);
    if (hasMoreThanOne(checkers)) return false;
    const Square checkerSq = lowestSquare(checkers);
    return (squaresBetween[checkerSq][kingSq] | checkers) & squareBit[to];
  }
  if constexpr (R::kAtomic)
    if (capture) return board.isLegal(m);
  return true;
}

}  // namespace

bool isPseudoLegal(const Board& board, Move m) {
  if (!isRealMove(m)) return false;
  if (mayEndByRule(board) && board.ruleSetGameOver()) return false;

  switch (m & 0xF000) {
    case 0x0000:
      return withRules(board, [&](auto rules) {
        return plainMoveIsPseudoLegal<decltype(rules)>(board, m);
      });
    case DROP_MOVE:
      return dropIsPseudoLegal(board, m);
    case EN_PASSANT_MOVE:
    case KING_PROMOTION_MOVE:
    case PROMOTION_MOVE:
    case PROMOTION_MOVE + 0x1000:
    case PROMOTION_MOVE + 0x2000:
    case PROMOTION_MOVE + 0x3000:
      // Rare forms: accepted only as members of the legal list.
      if (board.pieceAt[moveFrom(m)] != makePiece(board.toMove, PAWN)) return false;
      return LegalMoveList(board).contains(m);
    case CASTLING_MOVE:
      if (board.pieceAt[moveFrom(m)] != makePiece(board.toMove, KING)) return false;
      return LegalMoveList(board).contains(m);
    default:
      return false;
  }
}

}  // namespace tarvolen
