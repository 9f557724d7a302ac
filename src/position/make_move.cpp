// Making and unmaking moves for every rule set: ordinary moves and captures,
// en passant, castling (Chess960 included), promotions and promotion to a
// king, drops from the pocket, atomic explosions, three-check counting and the
// horde first-rank pawns. Every incremental field of the new UndoRecord (keys,
// non-pawn material, placement score, counters, castling rights, en-passant
// square, checking pieces and check information) is kept equal to what a
// set-up from scratch of the resulting position gives.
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

// Packed scores add with wrap-around; the sum is formed unsigned so that a
// board crowded past the halves' range (a dozen queens) stays defined.
inline void addPlacement(Score& sum, Score change) { sum = Score(uint32_t(sum) + uint32_t(change)); }

// What a capture puts into the capturer's hand: the captured kind in the
// capturer's colour, or a pawn when the captured piece had been promoted.
inline Piece pocketedPiece(Color capturer, Piece captured, bool wasPromoted) {
  return makePiece(capturer, wasPromoted ? PAWN : kindOf(captured));
}

// Cache-warming hooks. The material cache and the pawn cache belong to the
// owning Worker and the transposition table to the search; this layer cannot
// see them yet, so the hooks stand where the prefetches belong and do nothing.
// They only hide memory latency and never change a result.
inline void prefetchMaterialEntry(const Worker* /*owner*/, HashKey /*materialHash*/) {}
inline void prefetchPawnEntry(const Worker* /*owner*/, HashKey /*pawnHash*/) {}
inline void prefetchTableCluster(HashKey /*positionHash*/) {}

}  // namespace

void Board::removePiece(Piece piece, Square s) {
  const Bitboard bit = squareBit[s];
  pieceAt[s] = EMPTY;
  kindSets[NO_KIND] ^= bit;
  kindSets[kindOf(piece)] ^= bit;
  colorSets[colorOf(piece)] ^= bit;
  // The last square of the list fills the freed slot.
  const int last = --pieceTally[piece];
  --pieceTally[colorOf(piece) * 8];
  const Square lastSq = locations[piece][last];
  const int slot = locationIndex[s];
  locationIndex[lastSq] = slot;
  locations[piece][slot] = lastSq;
  locations[piece][last] = NO_SQUARE;
}

void Board::movePiece(Piece piece, Square from, Square to) {
  const Bitboard both = squareBit[from] | squareBit[to];
  kindSets[NO_KIND] ^= both;
  kindSets[kindOf(piece)] ^= both;
  colorSets[colorOf(piece)] ^= both;
  pieceAt[from] = EMPTY;
  pieceAt[to] = piece;
  locationIndex[to] = locationIndex[from];
  locations[piece][locationIndex[to]] = to;
}

void Board::doMove(Move m, UndoRecord& next, bool givesCheckFlag) {
  // 1-2. Push the record: copy the leading group, link it, count the ply.
  // Other threads read the counter for the search totals: a relaxed store
  // costs nothing and keeps the accepted lag free of undefined behaviour.
  __atomic_store_n(&visitedNodes, visitedNodes + 1, __ATOMIC_RELAXED);
  UndoRecord& current = *undoTop;
  std::memcpy(static_cast<void*>(&next), &current, COPIED_PREFIX);
  HashKey key = current.positionHash ^ keys::side;
  next.prior = &current;
  ++plyCount;
  undoTop = &next;
  ++next.reversibleMoves;
  ++next.movesSinceNull;

  // 3. Decode.
  const Color us = toMove;
  const Color them = ~us;
  const bool drop = isDrop(m);
  const bool castling = isCastling(m);
  const bool crazyhouse = variant == CRAZYHOUSE;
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

  // 4. Castling: lift both pieces before placing either, so that every
  // Chess960 overlap of origins and targets works out.
  if (castling) {
    const bool kingside = from < to;
    const Square rookFrom = to;
    const Square kingTo = castlingKingTarget(us, kingside);
    const Square rookTo = castlingRookTarget(us, kingside);
    const Piece rook = pieceAt[rookFrom];
    removePiece(moving, from);
    removePiece(rook, rookFrom);
    putPiece(moving, kingTo);
    putPiece(rook, rookTo);
    addPlacement(next.placementScore,
                 placementOf(variant, rook, rookTo) - placementOf(variant, rook, rookFrom));
    key ^= pieceKey(rook, rookFrom) ^ pieceKey(rook, rookTo);
    // A promoted mark travels with its piece.
    if (crazyhouse) {
      const Bitboard kingMark = promotedSet & squareBit[from] ? squareBit[kingTo] : 0;
      const Bitboard rookMark = promotedSet & squareBit[rookFrom] ? squareBit[rookTo] : 0;
      promotedSet = (promotedSet & ~(squareBit[from] | squareBit[rookFrom])) | kingMark | rookMark;
    }
    to = kingTo;
  }

  // 5. The capture.
  const bool atomicCapture = variant == ATOMIC && captured != EMPTY;
  bool capturedWasPromoted = false;
  if (captured != EMPTY) {
    if (kindOf(captured) == PAWN) next.pawnHash ^= pieceKey(captured, captureSq);
    else next.heavyMaterial[them] -= heavyWorthOf(captured);
    removePiece(captured, captureSq);
    key ^= pieceKey(captured, captureSq);
    next.materialHash ^= pieceKey(captured, pieceTally[captured]);

    if (atomicCapture) {
      // Every piece next to the capture square explodes, pawns excepted.
      Bitboard blast = kingAttacks(to) & ~squareBit[from];
      while (blast) {
        const Square s = popLowest(blast);
        const Piece victim = pieceAt[s];
        next.blastRecord[s] = victim;
        if (victim == EMPTY || kindOf(victim) == PAWN) continue;
        next.heavyMaterial[colorOf(victim)] -= heavyWorthOf(victim);
        removePiece(victim, s);
        key ^= pieceKey(victim, s);
        next.materialHash ^= pieceKey(victim, pieceTally[victim]);
        addPlacement(next.placementScore, -placementOf(variant, victim, s));
        if (next.castleRights && castleLossMask[s]) {
          key ^= keys::castling[next.castleRights & castleLossMask[s]];
          next.castleRights &= ~castleLossMask[s];
        }
      }
    }

    if (crazyhouse) {
      capturedWasPromoted = (promotedSet & squareBit[to]) != 0;
      const Piece gained = pocketedPiece(us, captured, capturedWasPromoted);
      // A hand holds at most 16 of a kind. Only loop can bring a 17th (its
      // promoted pieces keep their kind when captured): that one leaves the game.
      next.capturePocketed = subVariant != BUGHOUSE && pocket[gained] < POCKET_LIMIT;
      if (next.capturePocketed) {
        const int count = pocket[gained]++;
        ++pocket[us * 8];
        // Pieces in hand count as non-pawn material like pieces on the board.
        next.heavyMaterial[us] += heavyWorthOf(gained);
        addPlacement(next.placementScore, placementOf(variant, gained, HAND_SLOT));
        key ^= keys::pocket[gained][count] ^ keys::pocket[gained][count + 1];
      }
      promotedSet &= ~squareBit[to];
    }

    addPlacement(next.placementScore, -placementOf(variant, captured, captureSq));
    next.reversibleMoves = 0;
    prefetchMaterialEntry(worker, next.materialHash);

    // The capturing piece explodes too and never arrives on the target.
    if (atomicCapture) key ^= pieceKey(moving, from);
  }

  // 6. The moving piece's keys.
  if (!atomicCapture) {
    if (drop) {
      const int count = pocket[moving];
      key ^= keys::pocket[moving][count] ^ keys::pocket[moving][count - 1] ^ pieceKey(moving, to);
    } else {
      key ^= pieceKey(moving, from) ^ pieceKey(moving, to);
    }
  }

  // 7. The old en-passant square expires.
  if (next.enPassant != NO_SQUARE) {
    key ^= keys::enPassant[fileOf(next.enPassant)];
    next.enPassant = NO_SQUARE;
  }

  // 8. Castling rights of the squares the move leaves or reaches.
  if (!drop && next.castleRights) {
    const int lost = castleLossMask[from] | castleLossMask[to];
    if (lost) {
      key ^= keys::castling[next.castleRights & lost];
      next.castleRights &= ~lost;
    }
  }

  // 9. Three-check: only a move the caller declared checking counts.
  if (variant == THREE_CHECK && givesCheckFlag) {
    const int given = next.checksDelivered[us]++;
    key ^= keys::checkCount[us][given] ^ keys::checkCount[us][given + 1];
  }

  // 10. Place the moving piece.
  if (atomicCapture) {
    next.blastRecord[from] = moving;
    removePiece(moving, from);
    next.materialHash ^= pieceKey(moving, pieceTally[moving]);
    if (kindOf(moving) == PAWN) next.pawnHash ^= pieceKey(moving, from);
    else next.heavyMaterial[us] -= heavyWorthOf(moving);
  } else if (drop) {
    putPiece(moving, to);
    --pocket[moving];
    --pocket[us * 8];
    next.materialHash ^= pieceKey(moving, pieceTally[moving] - 1);
  } else if (!castling) {
    movePiece(moving, from, to);
  }

  // 11. Pawn moves: en-passant square, promotion, pawn key, fifty-move counter.
  if (kindOf(moving) == PAWN && !atomicCapture) {
    // A horde pawn leaving its own first rank makes no en-passant square.
    const bool hordeFirstRank = variant == HORDE && !drop && relativeRank(us, from) == 0;
    if (!hordeFirstRank && !drop) {
      if (std::abs(to - from) == 16) {
        const Square passed = (from + to) / 2;
        if (pawnAttacks(us, passed) & pieces(them, PAWN)) {
          next.enPassant = passed;
          key ^= keys::enPassant[fileOf(passed)];
        }
      } else if (isPromotion(m) || isKingPromotion(m)) {
        const Piece promoted = makePiece(us, promotedKind(m));
        removePiece(moving, to);
        putPiece(promoted, to);
        if (crazyhouse && subVariant != LOOP) promotedSet |= squareBit[to];
        key ^= pieceKey(moving, to) ^ pieceKey(promoted, to);
        next.pawnHash ^= pieceKey(moving, to);
        next.materialHash ^= pieceKey(promoted, pieceTally[promoted] - 1) ^
                             pieceKey(moving, pieceTally[moving]);
        addPlacement(next.placementScore,
                     placementOf(variant, promoted, to) - placementOf(variant, moving, to));
        next.heavyMaterial[us] += heavyWorthOf(promoted);
      }
    }
    next.pawnHash ^= (drop ? 0 : pieceKey(moving, from)) ^ pieceKey(moving, to);
    prefetchPawnEntry(worker, next.pawnHash);
    next.reversibleMoves = 0;
  }

  // 12. Placement of the moving piece (a drop comes from the hand slot).
  if (atomicCapture)
    addPlacement(next.placementScore, -placementOf(variant, moving, from));
  else
    addPlacement(next.placementScore, placementOf(variant, moving, to) -
                                          placementOf(variant, moving, drop ? HAND_SLOT : from));

  // 13. What the move took, and the key.
  next.captured = captured;
  next.capturedWasPromoted = capturedWasPromoted;
  next.positionHash = key;

  // 14. Checking pieces, only when the caller says the move checks.
  next.checkingPieces = 0;
  if (givesCheckFlag) {
    const Square enemyKing = kingSquare(them);
    if (enemyKing != NO_SQUARE) next.checkingPieces = attackersTo(enemyKing, occupied()) & colorSets[us];
  }

  // 15. A promoted mark follows its piece (castling carried its marks above).
  if (crazyhouse && !drop && !castling && (promotedSet & squareBit[from]))
    promotedSet = (promotedSet & ~squareBit[from]) | squareBit[to];

  // 16. Hand the turn over.
  toMove = them;
  refreshCheckInfo(next);
}

void Board::undoMove(Move m) {
  toMove = ~toMove;
  const Color us = toMove;
  UndoRecord& record = *undoTop;
  const bool drop = isDrop(m);
  const bool crazyhouse = variant == CRAZYHOUSE;
  const Square from = drop ? NO_SQUARE : moveFrom(m);
  const Square to = moveTo(m);

  if (isCastling(m)) {
    const bool kingside = from < to;
    const Square kingTo = castlingKingTarget(us, kingside);
    const Square rookTo = castlingRookTarget(us, kingside);
    const Piece king = pieceAt[kingTo];
    const Piece rook = pieceAt[rookTo];
    removePiece(king, kingTo);
    removePiece(rook, rookTo);
    putPiece(king, from);
    putPiece(rook, to);
    if (crazyhouse) {
      const Bitboard kingMark = promotedSet & squareBit[kingTo] ? squareBit[from] : 0;
      const Bitboard rookMark = promotedSet & squareBit[rookTo] ? squareBit[to] : 0;
      promotedSet = (promotedSet & ~(squareBit[kingTo] | squareBit[rookTo])) | kingMark | rookMark;
    }
    undoTop = record.prior;
    --plyCount;
    return;
  }

  const bool atomicCapture = variant == ATOMIC && record.captured != EMPTY;
  Piece moving = atomicCapture ? record.blastRecord[from] : pieceAt[to];

  if ((isPromotion(m) || isKingPromotion(m)) && !atomicCapture) {
    removePiece(moving, to);
    moving = makePiece(us, PAWN);
    putPiece(moving, to);
    if (crazyhouse) promotedSet &= ~squareBit[to];
  }

  if (drop) {
    removePiece(moving, to);
    ++pocket[moving];
    ++pocket[us * 8];
  } else if (atomicCapture) {
    putPiece(moving, from);
  } else {
    movePiece(moving, to, from);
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
        if (victim != EMPTY && kindOf(victim) != PAWN) putPiece(victim, s);
      }
    }
    putPiece(record.captured, captureSq);
    if (crazyhouse) {
      if (record.capturePocketed) {
        const Piece gained = pocketedPiece(us, record.captured, record.capturedWasPromoted);
        --pocket[gained];
        --pocket[us * 8];
      }
      if (record.capturedWasPromoted) promotedSet |= squareBit[to];
    }
  }

  undoTop = record.prior;
  --plyCount;
}

void Board::doNullMove(UndoRecord& next) {
  std::memcpy(static_cast<void*>(&next), undoTop, sizeof(UndoRecord));
  next.prior = undoTop;
  undoTop = &next;
  if (next.enPassant != NO_SQUARE) {
    next.positionHash ^= keys::enPassant[fileOf(next.enPassant)];
    next.enPassant = NO_SQUARE;
  }
  next.positionHash ^= keys::side;
  prefetchTableCluster(next.positionHash);
  ++next.reversibleMoves;
  next.movesSinceNull = 0;
  toMove = ~toMove;
  refreshCheckInfo(next);
}

void Board::undoNullMove() {
  toMove = ~toMove;
  undoTop = undoTop->prior;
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
    if (variant == ATOMIC) {
      Bitboard blast = kingAttacks(to) & ~squareBit[from] & ~kindSets[PAWN] & occupied();
      while (blast) {
        const Square s = popLowest(blast);
        key ^= pieceKey(pieceAt[s], s);
      }
      return key ^ pieceKey(moving, from);
    }
    if (variant == CRAZYHOUSE) {
      const Piece gained = pocketedPiece(us, target, (promotedSet & squareBit[to]) != 0);
      const int count = pocket[gained];
      // Only an estimate: a full hand simply keeps its key.
      if (count < POCKET_LIMIT) key ^= keys::pocket[gained][count] ^ keys::pocket[gained][count + 1];
    }
  }
  return key ^ pieceKey(moving, from) ^ pieceKey(moving, to);
}

}  // namespace tarvolen
