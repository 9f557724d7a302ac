// Questions about a single move of the current position: is it a capture,
// which piece moves, is a pseudo-legal move legal, does it give check, does it
// hold its own in the static exchange, and does the side to move have a
// (legal) capture for the compulsory-capture rule sets. Every rule set's
// exceptions sit beside the chess rule they change. None of these make the
// move: isLegal and givesCheck run for every move of the search and of perft,
// so they answer with a few square-set tests.
#include "position/board.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

inline Value worthOf(const Board& board, int piece) {
  return MaterialWorth[board.variant()][MIDDLEGAME][piece];
}

// The pawn taken en passant stands one rank behind the target, seen from the capturer.
inline Square enPassantVictim(Color us, Square to) { return us == WHITE ? to - 8 : to + 8; }

inline bool touching(Square a, Square b) { return kingDistance[a][b] == 1; }

// Where the king and the rook land when castling with the king on `kingFrom`
// and the rook on `rookFrom`: files g and f on the higher side, c and d on the lower.
inline Square castlingKingTarget(Square kingFrom, Square rookFrom) {
  return makeSquare(kingFrom < rookFrom ? 6 : 2, rankOf(kingFrom));
}
inline Square castlingRookTarget(Square kingFrom, Square rookFrom) {
  return makeSquare(kingFrom < rookFrom ? 5 : 3, rankOf(kingFrom));
}

// Rooks, bishops and queens among `candidates` that reach `target` through `occupancy`.
inline Bitboard sliderAttackersTo(const Board& board, Square target, Bitboard occupancy,
                                  Bitboard candidates) {
  return ((rookAttacks(target, occupancy) & board.pieces(ROOK, QUEEN)) |
          (bishopAttacks(target, occupancy) & board.pieces(BISHOP, QUEEN))) &
         candidates;
}

// An atomic capture on `to` destroys every piece but the pawns around it.
inline Bitboard atomicBlast(const Board& board, Square to) {
  return kingAttacks(to) & board.occupied() & ~board.pieces(PAWN);
}

// The king may not step onto a square that an enemy piece attacks. The king is
// lifted from its square first, so that a step away from a slider along its
// line is refused too.
inline bool kingStepIsSafe(const Board& board, Square from, Square to) {
  return !(board.attackersTo(to, board.occupied() ^ squareBit[from]) &
           board.pieces(~board.toMove));
}

// After taking en passant, no enemy piece may attack the king: the two pawns
// leaving their squares can open a line along the rank or a diagonal.
inline bool enPassantIsSafe(const Board& board, Square from, Square to, Square kingSq) {
  const Square victim = enPassantVictim(board.toMove, to);
  const Bitboard occupancy =
      (board.occupied() ^ squareBit[from] ^ squareBit[victim]) | squareBit[to];
  return !(board.attackersTo(kingSq, occupancy) & board.pieces(~board.toMove) &
           ~squareBit[victim]);
}

// A piece that alone shields its king may move only along the line to the king.
inline bool keepsPin(const Board& board, Square from, Square to, Square kingSq) {
  return !(board.undoTop->kingBlockers[board.toMove] & squareBit[from]) ||
         (lineThrough[from][kingSq] & squareBit[to]);
}

bool isLegalByChessRules(const Board& board, Move m) {
  const Color us = board.toMove;
  const Square kingSq = board.kingSquare(us);
  const Square to = moveTo(m);

  switch (moveKind(m)) {
    case DROP_MOVE: {
      const Piece piece = droppedPiece(m);
      if (colorOf(piece) != us || board.pocket[piece] == 0 || board.pieceAt[to] != EMPTY)
        return false;
      if (kindOf(piece) == PAWN && (squareBit[to] & (RANK_1 | RANK_8))) return false;
      // A drop uncovers nothing; in check it has to stand between the king and
      // its single checker.
      const Bitboard checkers = board.checkers();
      return !checkers || (!hasMoreThanOne(checkers) &&
                           (squaresBetween[kingSq][lowestSquare(checkers)] & squareBit[to]));
    }
    case EN_PASSANT_MOVE:
      return enPassantIsSafe(board, moveFrom(m), to, kingSq);
    case CASTLING_MOVE:
      // The generator has tested the path and the attacked squares.
      return true;
    default: {
      const Square from = moveFrom(m);
      if (kindOf(board.pieceAt[from]) == KING) return kingStepIsSafe(board, from, to);
      return keepsPin(board, from, to, kingSq);
    }
  }
}

bool isLegalAtomic(const Board& board, Move m) {
  const Color us = board.toMove;
  const Color them = ~us;
  const Square kingSq = board.kingSquare(us);
  if (kingSq == NO_SQUARE) return true;  // the game is over already
  // Castling that the generator produced is legal.
  if (isCastling(m)) return true;

  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const bool capture = board.isCapture(m);
  // The explosion would take our own king with it; this also rules out every
  // capture by the king.
  if (capture && touching(to, kingSq)) return false;

  const Square enemyKing = board.kingSquare(them);
  if (kindOf(board.pieceAt[from]) == KING) {
    // Touching kings cannot give check, so a square next to the enemy king is
    // safe whatever attacks it.
    if (enemyKing != NO_SQUARE && touching(to, enemyKing)) return true;
    return kingStepIsSafe(board, from, to);
  }

  // While the kings touch, our king cannot be checked.
  if (enemyKing != NO_SQUARE && touching(kingSq, enemyKing)) return true;
  if (!capture) return keepsPin(board, from, to, kingSq);

  const Bitboard blast = atomicBlast(board, to);
  if (blast & board.pieces(them, KING)) return true;  // winning at once
  const Square victim = isEnPassant(m) ? enPassantVictim(us, to) : to;
  const Bitboard destroyed = blast | squareBit[from] | squareBit[victim];
  if (board.checkers() & ~destroyed) return false;
  const Bitboard occupancy = board.occupied() & ~destroyed;
  return !sliderAttackersTo(board, kingSq, occupancy, board.pieces(them) & ~destroyed);
}

bool givesCheckByChessRules(const Board& board, Move m, Square enemyKing) {
  const Color us = board.toMove;
  const UndoRecord& record = *board.undoTop;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);

  if (isCastling(m)) {
    // Only a rook line along the back rank can open or close by castling.
    const Square kingTo = castlingKingTarget(from, to);
    const Square rookTo = castlingRookTarget(from, to);
    const Bitboard occupancy =
        (board.occupied() ^ squareBit[from] ^ squareBit[to]) | squareBit[kingTo] | squareBit[rookTo];
    const Bitboard rookLiners =
        ((board.pieces(us, ROOK) & ~squareBit[to]) | squareBit[rookTo] | board.pieces(us, QUEEN));
    return rookAttacks(enemyKing, occupancy) & rookLiners;
  }

  // Direct check.
  if (record.checkingSquares[kindOf(board.pieceAt[from])] & squareBit[to]) return true;
  // Discovered check: the piece leaves the line between one of our sliders and the king.
  if ((record.kingBlockers[~us] & squareBit[from]) && !(lineThrough[from][enemyKing] & squareBit[to]))
    return true;

  switch (moveKind(m)) {
    case PROMOTION_MOVE:
    case KING_PROMOTION_MOVE:
      return sliderAttacks(makePiece(us, promotedKind(m)), to, board.occupied() ^ squareBit[from]) &
             squareBit[enemyKing];
    case EN_PASSANT_MOVE: {
      // Both pawns leave their squares: a line may open through either.
      const Square victim = enPassantVictim(us, to);
      const Bitboard occupancy =
          (board.occupied() ^ squareBit[from] ^ squareBit[victim]) | squareBit[to];
      return sliderAttackersTo(board, enemyKing, occupancy, board.pieces(us));
    }
    default:
      return false;
  }
}

// Atomic: our attacks on the enemy king after a king move or castling that
// parts the touching kings (only such a move can part them, since a legal
// capture never explodes our own king).
bool attacksOnceKingsPart(const Board& board, Move m, Square kingTo, Square enemyKing) {
  const Color us = board.toMove;
  const Square from = moveFrom(m);
  Bitboard occupancy = (board.occupied() ^ squareBit[from]) | squareBit[kingTo];
  Bitboard rooks = board.pieces(us, ROOK);
  if (isCastling(m)) {
    const Square rookTo = castlingRookTarget(from, moveTo(m));
    occupancy = (board.occupied() ^ squareBit[from] ^ squareBit[moveTo(m)]) | squareBit[kingTo] |
                squareBit[rookTo];
    rooks = (rooks ^ squareBit[moveTo(m)]) | squareBit[rookTo];
  }
  const Bitboard queens = board.pieces(us, QUEEN);
  return (pawnAttacks(~us, enemyKing) & board.pieces(us, PAWN)) |
         (knightAttacks(enemyKing) & board.pieces(us, KNIGHT)) |
         (bishopAttacks(enemyKing, occupancy) & (board.pieces(us, BISHOP) | queens)) |
         (rookAttacks(enemyKing, occupancy) & (rooks | queens));
}

bool givesCheckAtomic(const Board& board, Move m, Square enemyKing) {
  const Color us = board.toMove;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const Square kingSq = board.kingSquare(us);

  // Touching kings cannot check each other.
  if (kingSq != NO_SQUARE) {
    Square kingAfter = kingSq;
    if (from == kingSq) kingAfter = isCastling(m) ? castlingKingTarget(from, to) : to;
    if (touching(kingAfter, enemyKing)) return false;
    // When our king steps out of the touch, every attack on the enemy king
    // that the touch had held off becomes a check at once.
    if (touching(kingSq, enemyKing)) return attacksOnceKingsPart(board, m, kingAfter, enemyKing);
  }
  if (!board.isCapture(m)) return givesCheckByChessRules(board, m, enemyKing);

  const Bitboard blast = atomicBlast(board, to);
  if (blast & squareBit[enemyKing]) return false;  // no king left to check
  const Square victim = isEnPassant(m) ? enPassantVictim(us, to) : to;
  const Bitboard destroyed = blast | squareBit[from] | squareBit[victim];
  const Bitboard occupancy = board.occupied() & ~destroyed;
  return board.attackersTo(enemyKing, occupancy) & board.pieces(us) & ~destroyed;
}

bool atomicExchangeAtLeast(const Board& board, Move m, Value threshold) {
  if (board.isCapture(m)) return board.atomicCaptureValue(m) > threshold;
  if (threshold > 0) return false;

  const Color us = board.toMove;
  const Color them = ~us;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const Value movedWorth = worthOf(board, board.pieceAt[from]);
  const Bitboard occupancy = board.occupied() ^ squareBit[from];
  Bitboard capturers =
      board.attackersTo(to, occupancy) & occupancy & board.pieces(them) & ~board.pieces(KING);

  // Each enemy capture of the piece on its new square explodes there; the
  // neighbourhood is judged as it stands now.
  while (capturers) {
    const Square capturerSq = popLowest(capturers);
    const Bitboard blast = atomicBlast(board, to) & ~squareBit[capturerSq];
    if (blast & board.pieces(them, KING)) continue;  // the enemy may not blow up its king
    if (blast & board.pieces(us, KING)) return false;
    Value balance = worthOf(board, board.pieceAt[capturerSq]) - movedWorth;
    for (Bitboard victims = blast; victims;) {
      const Square s = popLowest(victims);
      const Value worth = worthOf(board, board.pieceAt[s]);
      balance += colorOf(board.pieceAt[s]) == us ? -worth : worth;
    }
    if (balance < threshold) return false;
  }
  return true;
}

// Order in which the exchange picks its next capturer: the cheapest first, or
// in giveaway, where losing material is the aim, the dearest first.
constexpr PieceType CAPTURER_ORDER[6] = {PAWN, KNIGHT, BISHOP, ROOK, QUEEN, KING};
constexpr PieceType GIVEAWAY_CAPTURER_ORDER[6] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN, KING};

}  // namespace

bool Board::isCapture(Move m) const {
  switch (moveKind(m)) {
    case EN_PASSANT_MOVE: return true;
    case CASTLING_MOVE:
    case DROP_MOVE: return false;
    default: return pieceAt[moveTo(m)] != EMPTY;
  }
}

Piece Board::movedPiece(Move m) const {
  return isDrop(m) ? droppedPiece(m) : pieceAt[moveFrom(m)];
}

bool Board::isLegal(Move m) const {
  // An ordinary king may be left attacked.
  if (!ruleSet->royalKing) return true;
  if (ruleSet->explosions) return isLegalAtomic(*this, m);
  // Nobody may give check where it is forbidden, not even to win.
  if (ruleSet->checkForbidden && givesCheck(m)) return false;
  // A side without a king has nothing to leave attacked.
  if (ruleSet->kings == KingCount::ONE_SIDE_ONLY && kingSquare(toMove) == NO_SQUARE) return true;
  return isLegalByChessRules(*this, m);
}

bool Board::givesCheck(Move m) const {
  if (!ruleSet->royalKing) return false;
  const Square enemyKing = kingSquare(~toMove);
  if (enemyKing == NO_SQUARE) return false;
  if (isDrop(m))
    return undoTop->checkingSquares[kindOf(droppedPiece(m))] & squareBit[moveTo(m)];
  if (ruleSet->explosions) return givesCheckAtomic(*this, m, enemyKing);
  return givesCheckByChessRules(*this, m, enemyKing);
}

bool Board::exchangeAtLeast(Move m, Value threshold) const {
  // Captured material is not lost in crazyhouse: it comes back as a drop.
  if (ruleSet->drops) threshold /= 2;
  const Piece moving = movedPiece(m);
  // The search also asks about a piece of the side not to move (the way back of
  // the move just made), so the exchange starts from the moving piece's colour.
  const Color us = moving != EMPTY ? colorOf(moving) : toMove;
  // A check is worth a sacrifice in threecheck.
  if (ruleSet->checksCount && us == toMove && givesCheck(m)) return true;
  if (isCastling(m)) return threshold <= 0;
  if (ruleSet->explosions) return atomicExchangeAtLeast(*this, m, threshold);

  const Square to = moveTo(m);
  const Square from = originOf(m);

  // Best case: the opponent cannot answer.
  Value balance = isEnPassant(m) ? worthOf(*this, makePiece(~us, PAWN))
                                 : isDrop(m) ? 0 : worthOf(*this, pieceAt[to]);
  if (balance < threshold) return false;
  if (kindOf(moving) == KING && ruleSet->royalKing) return true;
  // Worst case: the opponent takes our piece for nothing.
  balance -= worthOf(*this, moving);
  if (balance >= threshold) return true;

  Bitboard occupancy = occupied();
  if (from != NO_SQUARE) occupancy ^= squareBit[from];
  if (isEnPassant(m)) occupancy ^= squareBit[enPassantVictim(us, to)];
  occupancy |= squareBit[to];
  Bitboard attackers = attackersTo(to, occupancy) & occupancy;

  const PieceType* order = !ruleSet->royalKing ? GIVEAWAY_CAPTURER_ORDER : CAPTURER_ORDER;
  Color side = ~us;
  bool moverAhead = true;
  while (true) {
    Bitboard sideAttackers = attackers & colorSets[side];
    // Pinned pieces stay put while their pinner is still on the board.
    if (!(undoTop->kingPinners[side] & ~occupancy)) sideAttackers &= ~undoTop->kingBlockers[side];
    if (!sideAttackers) return moverAhead;

    int pick = 0;
    while (!(sideAttackers & kindSets[order[pick]])) ++pick;
    const PieceType kind = order[pick];
    // A king may capture only when nothing can take it back.
    if (kind == KING) return moverAhead == bool(attackers & colorSets[~side]);

    const Square capturerSq = lowestSquare(sideAttackers & kindSets[kind]);
    occupancy ^= squareBit[capturerSq];
    if (kind == PAWN || kind == BISHOP || kind == QUEEN)
      attackers |= bishopAttacks(to, occupancy) & pieces(BISHOP, QUEEN);
    if (kind == ROOK || kind == QUEEN) attackers |= rookAttacks(to, occupancy) & pieces(ROOK, QUEEN);
    attackers &= occupancy;

    const Value worth = worthOf(*this, pieceAt[capturerSq]);
    balance += moverAhead ? worth : -worth;
    moverAhead = !moverAhead;
    if (moverAhead == (balance >= threshold)) return moverAhead;
    side = ~side;
  }
}

Value Board::atomicCaptureValue(Move m) const {
  const Color us = toMove;
  const Square from = moveFrom(m);
  const Square to = moveTo(m);
  const Bitboard blast = atomicBlast(*this, to) & ~squareBit[from];
  if (blast & pieces(~us, KING)) return MATE_VALUE;

  Value value = worthOf(*this, pieceAt[to]) - worthOf(*this, pieceAt[from]);
  for (Bitboard victims = blast & ~pieces(KING); victims;) {
    const Square s = popLowest(victims);
    const Value worth = worthOf(*this, pieceAt[s]);
    value += colorOf(pieceAt[s]) == us ? -worth : worth;
  }
  return value;
}

bool Board::canCapture() const {
  const Color us = toMove;
  const Bitboard enemies = pieces(~us);
  const Bitboard pawns = pieces(us, PAWN);
  if (undoTop->enPassant != NO_SQUARE && (pawnAttacks(~us, undoTop->enPassant) & pawns))
    return true;
  const Bitboard pawnTargets = us == WHITE ? shiftSet<7>(pawns) | shiftSet<9>(pawns)
                                           : shiftSet<-7>(pawns) | shiftSet<-9>(pawns);
  if (pawnTargets & enemies) return true;
  for (Bitboard others = pieces(us) & ~pawns; others;) {
    const Square s = popLowest(others);
    if (sliderAttacks(pieceAt[s], s, occupied()) & enemies) return true;
  }
  return false;
}

bool Board::canCaptureLegally() const {
  const Color us = toMove;
  const Square kingSq = kingSquare(us);
  const Bitboard checkers = undoTop->checkingPieces;
  const Bitboard blockers = undoTop->kingBlockers[us];

  // The king may take any piece on a square that stays unattacked with the
  // king lifted off its own square, also in check: it steps out of the check
  // by capturing, and stepping back along a checking slider's line is no escape.
  for (Bitboard kingTargets = kingAttacks(kingSq) & pieces(~us); kingTargets;)
    if (kingStepIsSafe(*this, kingSq, popLowest(kingTargets))) return true;
  // In double check only the king moves; in single check the other pieces can
  // only capture the checker.
  if (hasMoreThanOne(checkers)) return false;
  const Bitboard targets = checkers ? checkers : pieces(~us);

  const Square epSquare = undoTop->enPassant;
  if (epSquare != NO_SQUARE && (!checkers || (checkers & squareBit[enPassantVictim(us, epSquare)]))) {
    for (Bitboard takers = pawnAttacks(~us, epSquare) & pieces(us, PAWN); takers;)
      if (enPassantIsSafe(*this, popLowest(takers), epSquare, kingSq)) return true;
  }

  for (Bitboard others = pieces(us) & ~pieces(KING); others;) {
    const Square s = popLowest(others);
    Bitboard reach = sliderAttacks(pieceAt[s], s, occupied()) & targets;
    if (blockers & squareBit[s]) reach &= lineThrough[s][kingSq];
    if (reach) return true;
  }
  return false;
}

}  // namespace tarvolen
