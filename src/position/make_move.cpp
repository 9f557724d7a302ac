// Making and unmaking moves for every rule set: ordinary moves and captures,
// en passant, castling (Chess960 included), promotions and promotion to a
// king, drops from the pocket, atomic explosions, three-check counting and the
// horde first-rank pawns. Every incremental field of the new UndoRecord (keys,
// non-pawn material, placement score, counters, castling rights, en-passant
// square, checking pieces and check information) is kept equal to what a
// set-up from scratch of the resulting position gives: the piece and pocket
// primitives keep the keys, material and placement, and a move is composed of
// them; the rest is written here.
//
// Nothing here tests legality: the caller passes only moves that the
// generators produced and the legality test accepted.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "board/bitboard.h"
#include "position/board.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

// doMove copies the fields from pawnHash up to and including enPassant; the
// rest of the record is written fresh by every move.
constexpr std::size_t COPIED_PREFIX = offsetof(UndoRecord, positionHash);

// Castling ends on the standard squares of the mover's back rank, in Chess960 too.
inline Square castlingKingTarget(Color us, bool kingside) {
  return makeSquare(kingside ? 6 : 2, us == WHITE ? 0 : 7);
}
inline Square castlingRookTarget(Color us, bool kingside) {
  return makeSquare(kingside ? 5 : 3, us == WHITE ? 0 : 7);
}

// The pawn taken en passant stands one rank behind the target, seen from the capturer.
inline Square enPassantVictimSquare(Color us, Square to) { return us == WHITE ? to - 8 : to + 8; }

inline HashKey pieceKey(int piece, Square s) { return keys::pieceSquare[piece][s]; }

// What a capture puts into the capturer's hand: the captured kind in the
// capturer's colour, or a pawn when the captured piece had been promoted.
inline Piece pocketedPiece(Color capturer, Piece captured, bool wasPromoted) {
  return makePiece(capturer, wasPromoted ? PAWN : kindOf(captured));
}

}  // namespace

void Board::doMove(Move m, UndoRecord& next, bool givesCheckFlag) {
  // Push the record: copy the leading group, link it, count the ply. Every
  // primitive below updates the keys, material and placement of the new
  // record, whose key starts from the current one with the side flipped.
  UndoRecord& current = *undoTop;
  std::memcpy(static_cast<void*>(&next), &current, COPIED_PREFIX);
  next.positionHash = current.positionHash ^ keys::side;
  next.prior = &current;
  next.changeCount = 0;
  ++plyCount;
  undoTop = &next;
  ++next.reversibleMoves;
  ++next.movesSinceNull;

  // Decode: the moving piece, what it captures and where that stands.
  const Color us = toMove;
  const Color them = ~us;
  const bool drop = isDrop(m);
  const bool castling = isCastling(m);
  const bool crazyhouse = ruleSet->drops;
  const Square from = drop ? NO_SQUARE : moveFrom(m);
  Square to = moveTo(m);
  const Piece moving = drop ? droppedPiece(m) : pieceAt[from];
  Piece captured = EMPTY;
  Square captureSq = to;
  if (isEnPassant(m)) {
    captured = makePiece(them, PAWN);
    captureSq = enPassantVictimSquare(us, to);
  } else if (!drop && !castling) {
    captured = pieceAt[to];
  }

  // Castling: lift both pieces before placing either, so that every Chess960
  // overlap of origins and targets works out.
  if (castling) {
    const bool kingside = from < to;
    const Square rookFrom = to;
    const Square kingTo = castlingKingTarget(us, kingside);
    const Square rookTo = castlingRookTarget(us, kingside);
    const Piece rook = pieceAt[rookFrom];
    removePiece<true>(moving, from);
    removePiece<true>(rook, rookFrom);
    putPiece<true>(moving, kingTo);
    putPiece<true>(rook, rookTo);
    // A promoted mark travels with its piece.
    if (crazyhouse) {
      const Bitboard kingMark = promotedSet & squareBit[from] ? squareBit[kingTo] : 0;
      const Bitboard rookMark = promotedSet & squareBit[rookFrom] ? squareBit[rookTo] : 0;
      promotedSet = (promotedSet & ~(squareBit[from] | squareBit[rookFrom])) | kingMark | rookMark;
    }
    to = kingTo;
  }

  // The capture, with the atomic explosion and the crazyhouse pocket.
  const bool atomicCapture = ruleSet->explosions && captured != EMPTY;
  bool capturedWasPromoted = false;
  if (captured != EMPTY) {
    removePiece<true>(captured, captureSq);

    if (atomicCapture) {
      // Every piece next to the capture square explodes, pawns excepted.
      Bitboard blast = kingAttacks(to) & ~squareBit[from];
      while (blast) {
        const Square s = popLowest(blast);
        const Piece victim = pieceAt[s];
        next.blastRecord[s] = victim;
        if (victim == EMPTY || kindOf(victim) == PAWN) continue;
        removePiece<true>(victim, s);
        if (next.castleRights && castleLossMask[s]) {
          next.positionHash ^= keys::castling[next.castleRights & castleLossMask[s]];
          next.castleRights &= ~castleLossMask[s];
        }
      }
    }

    if (crazyhouse) {
      capturedWasPromoted = (promotedSet & squareBit[to]) != 0;
      const Piece gained = pocketedPiece(us, captured, capturedWasPromoted);
      // A hand holds at most 16 of a kind. Only loop can bring a 17th (its
      // promoted pieces keep their kind when captured): that one leaves the game.
      next.capturePocketed = ruleSet->capturesFeedPockets && pocket[gained] < POCKET_LIMIT;
      if (next.capturePocketed) addToPocket<true>(gained);
      promotedSet &= ~squareBit[to];
    }
    next.reversibleMoves = 0;
  }

  // The old en-passant square expires.
  if (next.enPassant != NO_SQUARE) {
    next.positionHash ^= keys::enPassant[fileOf(next.enPassant)];
    next.enPassant = NO_SQUARE;
  }

  // Castling rights of the squares the move leaves or reaches.
  if (!drop && next.castleRights) {
    const int lost = castleLossMask[from] | castleLossMask[to];
    if (lost) {
      next.positionHash ^= keys::castling[next.castleRights & lost];
      next.castleRights &= ~lost;
    }
  }

  // Three-check: only a move the caller declared checking counts.
  if (ruleSet->checksCount && givesCheckFlag) {
    const int given = next.checksDelivered[us]++;
    next.positionHash ^= keys::checkCount[us][given] ^ keys::checkCount[us][given + 1];
  }

  // Place the moving piece; an atomic capturer explodes and never arrives.
  if (atomicCapture) {
    next.blastRecord[from] = moving;
    removePiece<true>(moving, from);
  } else if (drop) {
    takeFromPocket<true>(moving);
    putPiece<true>(moving, to);
  } else if (!castling) {
    movePiece<true>(moving, from, to);
  }

  // Pawn moves: the en-passant square, promotion and the fifty-move counter.
  if (kindOf(moving) == PAWN && !atomicCapture) {
    // A horde pawn leaving its own first rank makes no en-passant square.
    const bool hordeFirstRank = ruleSet->pawnHorde && !drop && relativeRank(us, from) == 0;
    if (!hordeFirstRank && !drop) {
      if (std::abs(to - from) == 16) {
        const Square passed = (from + to) / 2;
        if (pawnAttacks(us, passed) & pieces(them, PAWN)) {
          next.enPassant = passed;
          next.positionHash ^= keys::enPassant[fileOf(passed)];
        }
      } else if (isPromotion(m) || isKingPromotion(m)) {
        removePiece<true>(moving, to);
        putPiece<true>(makePiece(us, promotedKind(m)), to);
        if (crazyhouse && !ruleSet->promotedKeepKind) promotedSet |= squareBit[to];
      }
    }
    next.reversibleMoves = 0;
  }

  // What the move took.
  next.captured = captured;
  next.capturedWasPromoted = capturedWasPromoted;

  // Checking pieces, only when the caller says the move checks.
  next.checkingPieces = 0;
  if (givesCheckFlag) {
    const Square enemyKing = kingSquare(them);
    if (enemyKing != NO_SQUARE) next.checkingPieces = attackersTo(enemyKing, occupied()) & colorSets[us];
  }

  // A promoted mark follows its piece (castling carried its marks above).
  if (crazyhouse && !drop && !castling && (promotedSet & squareBit[from]))
    promotedSet = (promotedSet & ~squareBit[from]) | squareBit[to];

  // Hand the turn over.
  toMove = them;
  refreshCheckInfo(next);
  verifyIncrementalState();
}

void Board::undoMove(Move m) {
  toMove = ~toMove;
  const Color us = toMove;
  UndoRecord& record = *undoTop;
  const bool drop = isDrop(m);
  const bool crazyhouse = ruleSet->drops;
  const Square from = drop ? NO_SQUARE : moveFrom(m);
  const Square to = moveTo(m);

  if (isCastling(m)) {
    const bool kingside = from < to;
    const Square kingTo = castlingKingTarget(us, kingside);
    const Square rookTo = castlingRookTarget(us, kingside);
    const Piece king = pieceAt[kingTo];
    const Piece rook = pieceAt[rookTo];
    removePiece<false>(king, kingTo);
    removePiece<false>(rook, rookTo);
    putPiece<false>(king, from);
    putPiece<false>(rook, to);
    if (crazyhouse) {
      const Bitboard kingMark = promotedSet & squareBit[kingTo] ? squareBit[from] : 0;
      const Bitboard rookMark = promotedSet & squareBit[rookTo] ? squareBit[to] : 0;
      promotedSet = (promotedSet & ~(squareBit[kingTo] | squareBit[rookTo])) | kingMark | rookMark;
    }
    undoTop = record.prior;
    --plyCount;
    verifyIncrementalState();
    return;
  }

  const bool atomicCapture = ruleSet->explosions && record.captured != EMPTY;
  Piece moving = atomicCapture ? record.blastRecord[from] : pieceAt[to];

  if ((isPromotion(m) || isKingPromotion(m)) && !atomicCapture) {
    removePiece<false>(moving, to);
    moving = makePiece(us, PAWN);
    putPiece<false>(moving, to);
    if (crazyhouse) promotedSet &= ~squareBit[to];
  }

  if (drop) {
    removePiece<false>(moving, to);
    addToPocket<false>(moving);
  } else if (atomicCapture) {
    putPiece<false>(moving, from);
  } else {
    movePiece<false>(moving, to, from);
  }

  if (crazyhouse && !drop && (promotedSet & squareBit[to]))
    promotedSet = (promotedSet & ~squareBit[to]) | squareBit[from];

  if (record.captured != EMPTY) {
    const Square captureSq = isEnPassant(m) ? enPassantVictimSquare(us, to) : to;
    if (atomicCapture) {
      Bitboard blast = kingAttacks(to) & ~squareBit[from];
      while (blast) {
        const Square s = popLowest(blast);
        const Piece victim = record.blastRecord[s];
        if (victim != EMPTY && kindOf(victim) != PAWN) putPiece<false>(victim, s);
      }
    }
    putPiece<false>(record.captured, captureSq);
    if (crazyhouse) {
      if (record.capturePocketed)
        takeFromPocket<false>(pocketedPiece(us, record.captured, record.capturedWasPromoted));
      if (record.capturedWasPromoted) promotedSet |= squareBit[to];
    }
  }

  undoTop = record.prior;
  --plyCount;
  verifyIncrementalState();
}

void Board::doNullMove(UndoRecord& next) {
  std::memcpy(static_cast<void*>(&next), undoTop, sizeof(UndoRecord));
  next.prior = undoTop;
  next.changeCount = 0;
  undoTop = &next;
  if (next.enPassant != NO_SQUARE) {
    next.positionHash ^= keys::enPassant[fileOf(next.enPassant)];
    next.enPassant = NO_SQUARE;
  }
  next.positionHash ^= keys::side;
  ++next.reversibleMoves;
  next.movesSinceNull = 0;
  toMove = ~toMove;
  refreshCheckInfo(next);
  verifyIncrementalState();
}

void Board::undoNullMove() {
  toMove = ~toMove;
  undoTop = undoTop->prior;
  verifyIncrementalState();
}

HashKey Board::nextKeyEstimate(Move m) const {
  const Color us = toMove;
  const Square to = moveTo(m);
  HashKey key = undoTop->positionHash ^ keys::side;

  if (isDrop(m)) {
    const Piece dropped = droppedPiece(m);
    const int count = pocket[dropped];
    return key ^ pieceKey(dropped, to) ^ keys::pocket[dropped][count] ^
           keys::pocket[dropped][count - 1];
  }

  const Square from = moveFrom(m);
  const Piece moving = pieceAt[from];
  const Piece target = pieceAt[to];
  if (target != EMPTY) {
    key ^= pieceKey(target, to);
    if (ruleSet->explosions) {
      Bitboard blast = kingAttacks(to) & ~squareBit[from] & ~kindSets[PAWN] & occupied();
      while (blast) {
        const Square s = popLowest(blast);
        key ^= pieceKey(pieceAt[s], s);
      }
      return key ^ pieceKey(moving, from);
    }
    if (ruleSet->drops) {
      const Piece gained = pocketedPiece(us, target, (promotedSet & squareBit[to]) != 0);
      const int count = pocket[gained];
      // Only an estimate: a full hand simply keeps its key.
      if (count < POCKET_LIMIT) key ^= keys::pocket[gained][count] ^ keys::pocket[gained][count + 1];
    }
  }
  return key ^ pieceKey(moving, from) ^ pieceKey(moving, to);
}

}  // namespace tarvolen
