// The move generators. Every generation kind is a template on the side to
// move and the rule-set traits; pawn moves come from shifting the whole pawn
// set, piece moves from the attack tables. The order in which moves are
// written is part of the contract: the move selector keeps generation order
// among equal scores, so each group below enumerates its targets from a1
// upward and takes the pieces of one kind in the order of their piece list.
#include "movegen/movegen.h"

#include "movegen/rule_traits.h"

namespace tarvolen {

namespace movegen {

namespace {

inline ScoredMove* emitMove(ScoredMove* out, Move m) {
  out->move = m;
  return out + 1;
}

inline ScoredMove* emitFrom(ScoredMove* out, Square from, Bitboard targets) {
  while (targets) out = emitMove(out, makeMove(from, popLowest(targets)));
  return out;
}

// Promotion kinds that a generation kind writes, as a set of these bits.
enum PromotionKinds : int {
  PROMOTE_QUEEN = 1,
  PROMOTE_UNDER = 2,  // rook, bishop and knight
  PROMOTE_KING = 4,   // the giveaway family only
};

template <int KINDS>
inline ScoredMove* emitPromotions(ScoredMove* out, Square from, Square to) {
  if constexpr ((KINDS & PROMOTE_QUEEN) != 0) out = emitMove(out, makePromotion(from, to, QUEEN));
  if constexpr ((KINDS & PROMOTE_UNDER) != 0) {
    out = emitMove(out, makePromotion(from, to, ROOK));
    out = emitMove(out, makePromotion(from, to, BISHOP));
    out = emitMove(out, makePromotion(from, to, KNIGHT));
  }
  if constexpr ((KINDS & PROMOTE_KING) != 0) out = emitMove(out, makeKingPromotion(from, to));
  return out;
}

template <PieceType KIND>
inline Bitboard attacksOf(Square s, Bitboard occupancy) {
  if constexpr (KIND == KNIGHT) return knightAttacks(s);
  else if constexpr (KIND == BISHOP) return bishopAttacks(s, occupancy);
  else if constexpr (KIND == ROOK) return rookAttacks(s, occupancy);
  else if constexpr (KIND == QUEEN) return queenAttacks(s, occupancy);
  else return kingAttacks(s);
}

template <Color US, class R>
struct Generator {
  static constexpr Color THEM = ~US;
  static constexpr int UP = US == WHITE ? 8 : -8;
  // Captures toward the h-file for white and toward the a-file for black come
  // first, then those toward the other side.
  static constexpr int CAPTURE_FIRST = US == WHITE ? 9 : -9;
  static constexpr int CAPTURE_SECOND = US == WHITE ? 7 : -7;
  static constexpr Bitboard RELATIVE_RANK_2 = US == WHITE ? RANK_1 << 8 : RANK_1 << 48;
  static constexpr Bitboard RELATIVE_RANK_3 = US == WHITE ? RANK_1 << 16 : RANK_1 << 40;
  static constexpr Bitboard RELATIVE_RANK_7 = US == WHITE ? RANK_1 << 48 : RANK_1 << 8;
  // Squares from which a single push may go on one more square: the third
  // rank, and in horde also the second (a pawn on its first rank may double-push).
  static constexpr Bitboard DOUBLE_PUSH_STOP =
      RELATIVE_RANK_3 | (R::kHorde ? RELATIVE_RANK_2 : Bitboard(0));
  static constexpr Piece OUR_KING = makePiece(US, KING);

  template <GenKind K>
  static constexpr int pushPromotions() {
    if constexpr (R::kGiveaway) return K == TACTICAL ? 0 : PROMOTE_QUEEN | PROMOTE_UNDER | PROMOTE_KING;
    else if constexpr (K == TACTICAL) return PROMOTE_QUEEN;
    else if constexpr (K == QUIET) return PROMOTE_UNDER;
    else return PROMOTE_QUEEN | PROMOTE_UNDER;
  }
  template <GenKind K>
  static constexpr int capturePromotions() {
    if constexpr (R::kGiveaway) return PROMOTE_QUEEN | PROMOTE_UNDER | PROMOTE_KING;
    else return pushPromotions<K>();
  }

  // Pawn moves in their fixed order: single pushes, double pushes,
  // promotions (captures both ways, then pushes), captures both ways, en
  // passant. Pushes land only on `pushTargets`, captures only on `captureTargets`.
  template <GenKind K>
  static ScoredMove* pawnMoves(const Board& board, ScoredMove* out, Bitboard pushTargets,
                               Bitboard captureTargets, bool withEnPassant) {
    const Bitboard pawns = board.pieces(US, PAWN);
    const Bitboard onSeventh = pawns & RELATIVE_RANK_7;
    const Bitboard others = pawns & ~RELATIVE_RANK_7;
    const Bitboard empty = ~board.occupied();

    if constexpr (K != TACTICAL) {
      const Bitboard singleSteps = shiftSet<UP>(others) & empty;
      Bitboard doubles = shiftSet<UP>(singleSteps & DOUBLE_PUSH_STOP) & empty & pushTargets;
      Bitboard singles = singleSteps & pushTargets;
      while (singles) {
        const Square to = popLowest(singles);
        out = emitMove(out, makeMove(to - UP, to));
      }
      while (doubles) {
        const Square to = popLowest(doubles);
        out = emitMove(out, makeMove(to - 2 * UP, to));
      }
    }

    if (onSeventh) {
      constexpr int CAPTURE_KINDS = capturePromotions<K>();
      constexpr int PUSH_KINDS = pushPromotions<K>();
      if constexpr (CAPTURE_KINDS != 0) {
        for (Bitboard b = shiftSet<CAPTURE_FIRST>(onSeventh) & captureTargets; b;) {
          const Square to = popLowest(b);
          out = emitPromotions<CAPTURE_KINDS>(out, to - CAPTURE_FIRST, to);
        }
        for (Bitboard b = shiftSet<CAPTURE_SECOND>(onSeventh) & captureTargets; b;) {
          const Square to = popLowest(b);
          out = emitPromotions<CAPTURE_KINDS>(out, to - CAPTURE_SECOND, to);
        }
      }
      if constexpr (PUSH_KINDS != 0) {
        for (Bitboard b = shiftSet<UP>(onSeventh) & empty & pushTargets; b;) {
          const Square to = popLowest(b);
          out = emitPromotions<PUSH_KINDS>(out, to - UP, to);
        }
      }
    }

    if constexpr (K != QUIET) {
      for (Bitboard b = shiftSet<CAPTURE_FIRST>(others) & captureTargets; b;) {
        const Square to = popLowest(b);
        out = emitMove(out, makeMove(to - CAPTURE_FIRST, to));
      }
      for (Bitboard b = shiftSet<CAPTURE_SECOND>(others) & captureTargets; b;) {
        const Square to = popLowest(b);
        out = emitMove(out, makeMove(to - CAPTURE_SECOND, to));
      }
      if (withEnPassant) {
        const Square target = board.undoTop->enPassant;
        for (Bitboard takers = others & pawnAttacks(THEM, target); takers;)
          out = emitMove(out, makeEnPassant(popLowest(takers), target));
      }
    }
    return out;
  }

  template <PieceType KIND>
  static ScoredMove* pieceMoves(const Board& board, ScoredMove* out, Bitboard targets,
                                Bitboard skipped = 0) {
    constexpr Piece PIECE = makePiece(US, KIND);
    const Square* squares = board.locations[PIECE];
    const int count = board.pieceTally[PIECE];
    const Bitboard occupancy = board.occupied();
    for (int i = 0; i < count; ++i) {
      const Square from = squares[i];
      if (skipped & squareBit[from]) continue;
      out = emitFrom(out, from, attacksOf<KIND>(from, occupancy) & targets);
    }
    return out;
  }

  static ScoredMove* allPieceMoves(const Board& board, ScoredMove* out, Bitboard targets,
                                   Bitboard skipped = 0) {
    out = pieceMoves<KNIGHT>(board, out, targets, skipped);
    out = pieceMoves<BISHOP>(board, out, targets, skipped);
    out = pieceMoves<ROOK>(board, out, targets, skipped);
    return pieceMoves<QUEEN>(board, out, targets, skipped);
  }

  static ScoredMove* pawnDrops(const Board& board, ScoredMove* out, Bitboard targets) {
    constexpr Piece PIECE = makePiece(US, PAWN);
    if (board.pocket[PIECE] == 0) return out;
    for (Bitboard b = targets & ~board.occupied() & ~(RANK_1 | RANK_8); b;)
      out = emitMove(out, makeDrop(PIECE, popLowest(b)));
    return out;
  }

  // Knight, bishop, rook and queen drops; `targetsOf` gives each kind's squares.
  template <class TargetsOf>
  static ScoredMove* pieceDrops(const Board& board, ScoredMove* out, TargetsOf targetsOf) {
    const Bitboard empty = ~board.occupied();
    for (int kind = KNIGHT; kind <= QUEEN; ++kind) {
      const Piece piece = makePiece(US, kind);
      if (board.pocket[piece] == 0) continue;
      for (Bitboard b = targetsOf(kind) & empty; b;) out = emitMove(out, makeDrop(piece, popLowest(b)));
    }
    return out;
  }

  // Is the king's way to its castling square free of enemy attacks?
  static bool castlingPathSafe(const Board& board, Square kingFrom, Square kingTo, Square rookFrom) {
    const Bitboard occupancy = board.occupied();
    const Bitboard enemies = board.pieces(THEM);
    // Atomic: touching kings cannot check each other, so squares next to the
    // enemy king do not count as attacked.
    const Bitboard exempt = R::kAtomic ? squaresAround(board.kingSquare(THEM)) : Bitboard(0);
    const int step = kingTo > kingFrom ? -1 : 1;
    for (Square s = kingTo; s != kingFrom; s += step)
      if (!(exempt & squareBit[s]) && (board.attackersTo(s, occupancy) & enemies)) return false;
    // Chess960: the castling rook may have hidden a rank attack on the target.
    if (board.shuffleCastling && !(exempt & squareBit[kingTo]) &&
        (rookAttacks(kingTo, occupancy ^ squareBit[rookFrom]) & rankSet[rankOf(kingTo)] & enemies &
         board.pieces(ROOK, QUEEN)))
      return false;
    return true;
  }

  template <bool ONLY_CHECKS>
  static ScoredMove* castlingMoves(const Board& board, ScoredMove* out) {
    if constexpr (R::kNeverCastles) return out;
    const int rights = board.undoTop->castleRights;
    for (int side = 0; side < 2; ++side) {
      const int right = castlingRightOf(US, side);
      if (!(rights & right) || (board.castleClearPath[right] & board.occupied())) continue;
      const Square kingFrom = board.castleKingFrom[right];
      const Square rookFrom = board.castleRookFrom[right];
      if (board.pieceAt[kingFrom] != OUR_KING) continue;
      const Square kingTo = makeSquare(side == 0 ? 6 : 2, US == WHITE ? 0 : 7);
      if constexpr (!R::kGiveaway)
        if (!castlingPathSafe(board, kingFrom, kingTo, rookFrom)) continue;
      const Move m = makeCastling(kingFrom, rookFrom);
      if (ONLY_CHECKS && !board.givesCheck(m)) continue;
      out = emitMove(out, m);
    }
    return out;
  }

  static ScoredMove* kingMoves(const Board& board, ScoredMove* out, Bitboard targets) {
    const int count = board.pieceTally[OUR_KING];
    for (int i = 0; i < count; ++i) {
      const Square from = board.locations[OUR_KING][i];
      out = emitFrom(out, from, kingAttacks(from) & targets);
    }
    return out;
  }

  // Racingkings: the king's steps toward rank 8 belong to the tactical stage.
  template <GenKind K>
  static ScoredMove* racingKingMoves(const Board& board, ScoredMove* out, Bitboard enemies,
                                     Bitboard empty) {
    const int count = board.pieceTally[OUR_KING];
    for (int i = 0; i < count; ++i) {
      const Square from = board.locations[OUR_KING][i];
      const Bitboard forward = ranksAhead[WHITE][rankOf(from)];
      const Bitboard targets = K == TACTICAL ? enemies | (empty & forward)
                               : K == QUIET  ? empty & ~forward
                                             : enemies | empty;
      out = emitFrom(out, from, kingAttacks(from) & targets);
    }
    return out;
  }

  // TACTICAL, QUIET and ALL_PSEUDO, for a side not in check.
  template <GenKind K>
  static ScoredMove* staged(const Board& board, ScoredMove* out) {
    const Bitboard empty = ~board.occupied();
    Bitboard enemies = board.pieces(THEM);
    // Atomic: a capture next to our own king would blow it up, so none is
    // produced, and the king itself never captures.
    if constexpr (R::kAtomic) enemies &= ~squaresAround(board.kingSquare(US));

    // Compulsory captures restrict the quiet kinds to enemy targets. In losers
    // the tactical stage loses its queen promotions by push too, which would
    // otherwise be searched although a capture is compulsory; the question is
    // asked only when such a push exists.
    bool mustCapture = false;
    if constexpr (K != TACTICAL) {
      if constexpr (R::kGiveaway) mustCapture = board.canCapture();
      else if constexpr (R::kLosers) mustCapture = board.canCaptureLegally();
    } else if constexpr (R::kLosers) {
      if (shiftSet<UP>(board.pieces(US, PAWN) & RELATIVE_RANK_7) & empty)
        mustCapture = board.canCaptureLegally();
    }
    const Bitboard quietTargets = mustCapture ? 0 : empty;
    const Bitboard targets = K == TACTICAL ? enemies : K == QUIET ? quietTargets : enemies | quietTargets;

    if constexpr (R::kDrops && K != TACTICAL) out = pawnDrops(board, out, empty);

    bool withEnPassant = false;
    if constexpr (K != QUIET) {
      const Square target = board.undoTop->enPassant;
      withEnPassant = target != NO_SQUARE;
      if constexpr (R::kAtomic)
        withEnPassant = withEnPassant && !(squaresAround(board.kingSquare(US)) & squareBit[target]);
    }
    out = pawnMoves<K>(board, out, quietTargets, enemies, withEnPassant);

    if constexpr (R::kDrops && K != TACTICAL)
      out = pieceDrops(board, out, [empty](int) { return empty; });

    out = allPieceMoves(board, out, targets);
    if constexpr (R::kRacing) out = racingKingMoves<K>(board, out, enemies, quietTargets);
    else out = kingMoves(board, out, targets);

    if constexpr (K != TACTICAL)
      if (!mustCapture) out = castlingMoves<false>(board, out);
    return out;
  }

  static ScoredMove* evasions(const Board& board, ScoredMove* out) {
    if constexpr (R::kGiveaway || R::kRacing) return out;
    const Square kingSq = board.kingSquare(US);
    const Bitboard checkers = board.checkers();
    if (kingSq == NO_SQUARE || !checkers) return out;
    const Bitboard enemies = board.pieces(THEM);

    bool mustCapture = false;
    if constexpr (R::kLosers) mustCapture = board.canCaptureLegally();

    // Atomic: first the captures whose explosion may remove every checker or
    // the enemy king. They include every capture of a single checker, which is
    // therefore not produced again below.
    if constexpr (R::kAtomic) {
      const Bitboard rescues = atomicRescueTargets(board, US);
      out = pawnMoves<EVASION>(board, out, 0, rescues, atomicEnPassantRescues(board, US));
      out = allPieceMoves(board, out, rescues);
    }

    out = emitFrom(out, kingSq, evasionKingTargets<R>(board, US, kingSq, mustCapture));
    if (hasMoreThanOne(checkers)) return out;

    // Block the single checker or take it.
    const Square checkerSq = lowestSquare(checkers);
    const Bitboard between = squaresBetween[checkerSq][kingSq];
    Bitboard targets = mustCapture ? checkers : between | checkers;
    if constexpr (R::kAtomic) targets = between;
    bool withEnPassant = false;
    if constexpr (!R::kAtomic) {
      const Square target = board.undoTop->enPassant;
      withEnPassant = target != NO_SQUARE && (checkers & squareBit[target - UP]);
    }

    if constexpr (R::kDrops) out = pawnDrops(board, out, between);
    out = pawnMoves<EVASION>(board, out, targets, targets & enemies, withEnPassant);
    if constexpr (R::kDrops) out = pieceDrops(board, out, [between](int) { return between; });
    return allPieceMoves(board, out, targets);
  }

  static ScoredMove* quietChecks(const Board& board, ScoredMove* out) {
    if constexpr (R::kGiveaway || R::kRacing) return out;
    const Square enemyKing = board.kingSquare(THEM);
    if (enemyKing == NO_SQUARE) return out;
    const UndoRecord& record = *board.undoTop;
    const Bitboard occupancy = board.occupied();
    const Bitboard empty = ~occupancy;

    bool mustCapture = false;
    if constexpr (R::kLosers) mustCapture = board.canCaptureLegally();
    const Bitboard quietTargets = mustCapture ? 0 : empty;
    Bitboard enemies = board.pieces(THEM);
    if constexpr (R::kAtomic) enemies &= ~squaresAround(board.kingSquare(US));

    // Discovered checks: a piece that shields the enemy king from one of our
    // sliders steps off the line. The king keeps off the enemy king's queen
    // lines, where it would still shield it.
    const Bitboard discoverers = record.kingBlockers[THEM] & board.pieces(US);
    for (Bitboard b = discoverers & ~board.pieces(PAWN); b;) {
      const Square from = popLowest(b);
      const Piece piece = board.pieceAt[from];
      Bitboard targets = sliderAttacks(piece, from, occupancy) & quietTargets;
      if (kindOf(piece) == KING) targets &= ~emptyBoardAttacks[QUEEN][enemyKing];
      out = emitFrom(out, from, targets);
    }

    if constexpr (R::kDrops) out = pawnDrops(board, out, record.checkingSquares[PAWN]);

    // Pawn pushes that check directly or uncover a check; a pawn on the enemy
    // king's file keeps shielding it when it pushes.
    const Bitboard pawns = board.pieces(US, PAWN);
    const Bitboard onSeventh = pawns & RELATIVE_RANK_7;
    const Bitboard others = pawns & ~RELATIVE_RANK_7;
    const Bitboard uncovering = others & discoverers & ~fileSet[fileOf(enemyKing)];
    const Bitboard singleSteps = shiftSet<UP>(others) & empty;
    const Bitboard uncoveringSteps = shiftSet<UP>(uncovering) & empty;
    Bitboard singles = ((singleSteps & record.checkingSquares[PAWN]) | uncoveringSteps) & quietTargets;
    Bitboard doubles = (shiftSet<UP>(singleSteps & DOUBLE_PUSH_STOP) & empty & record.checkingSquares[PAWN]) |
                       (shiftSet<UP>(uncoveringSteps & DOUBLE_PUSH_STOP) & empty);
    doubles &= quietTargets;
    while (singles) {
      const Square to = popLowest(singles);
      out = emitMove(out, makeMove(to - UP, to));
    }
    while (doubles) {
      const Square to = popLowest(doubles);
      out = emitMove(out, makeMove(to - 2 * UP, to));
    }
    // Knight promotions that attack the enemy king.
    if (onSeventh) {
      const Bitboard knightChecks = knightAttacks(enemyKing);
      for (Bitboard b = shiftSet<CAPTURE_FIRST>(onSeventh) & enemies & knightChecks; b;) {
        const Square to = popLowest(b);
        out = emitMove(out, makePromotion(to - CAPTURE_FIRST, to, KNIGHT));
      }
      for (Bitboard b = shiftSet<CAPTURE_SECOND>(onSeventh) & enemies & knightChecks; b;) {
        const Square to = popLowest(b);
        out = emitMove(out, makePromotion(to - CAPTURE_SECOND, to, KNIGHT));
      }
      for (Bitboard b = shiftSet<UP>(onSeventh) & quietTargets & knightChecks; b;) {
        const Square to = popLowest(b);
        out = emitMove(out, makePromotion(to - UP, to, KNIGHT));
      }
    }

    if constexpr (R::kDrops)
      out = pieceDrops(board, out, [&record](int kind) { return record.checkingSquares[kind]; });

    out = pieceMoves<KNIGHT>(board, out, record.checkingSquares[KNIGHT] & quietTargets, discoverers);
    out = pieceMoves<BISHOP>(board, out, record.checkingSquares[BISHOP] & quietTargets, discoverers);
    out = pieceMoves<ROOK>(board, out, record.checkingSquares[ROOK] & quietTargets, discoverers);
    out = pieceMoves<QUEEN>(board, out, record.checkingSquares[QUEEN] & quietTargets, discoverers);

    if (!mustCapture) out = castlingMoves<true>(board, out);
    return out;
  }

  // Every legal move. The legality test is asked only where a move can be
  // illegal: king moves, en passant, moves of pieces that shield our king,
  // every atomic capture, and in racingkings every move (no check may be
  // given). Castling and drops are legal as produced. An illegal move is
  // replaced by the last one, so the survivors are not in generation order.
  static ScoredMove* legal(const Board& board, ScoredMove* out) {
    if (mayEndByRule(board) && board.ruleSetGameOver()) return out;
    ScoredMove* end = board.inCheck() ? evasions(board, out) : staged<ALL_PSEUDO>(board, out);
    if constexpr (R::kGiveaway) return end;

    // Origins whose moves may be illegal: our king and the pieces shielding it.
    const Bitboard suspects = (board.undoTop->kingBlockers[US] & board.pieces(US)) | board.pieces(US, KING);
    for (ScoredMove* cur = out; cur != end;) {
      const Move m = cur->move;
      bool mayBeIllegal;
      if constexpr (R::kRacing) {
        mayBeIllegal = true;
      } else {
        mayBeIllegal = (m & 0xF000) == EN_PASSANT_MOVE ||
                       ((suspects & squareBit[moveFrom(m)]) && !isCastling(m));
        if constexpr (R::kDrops) mayBeIllegal = mayBeIllegal && !isDrop(m);
        if constexpr (R::kAtomic) mayBeIllegal = mayBeIllegal || board.isCapture(m);
      }
      if (mayBeIllegal && !board.isLegal(m)) *cur = *--end;
      else ++cur;
    }
    return end;
  }

  static ScoredMove* generate(const Board& board, GenKind kind, ScoredMove* out) {
    switch (kind) {
      case TACTICAL: return staged<TACTICAL>(board, out);
      case QUIET: return staged<QUIET>(board, out);
      case QUIET_CHECK: return quietChecks(board, out);
      case EVASION: return evasions(board, out);
      case ALL_PSEUDO: return staged<ALL_PSEUDO>(board, out);
      default: return legal(board, out);
    }
  }
};

}  // namespace

}  // namespace movegen

ScoredMove* generateMoves(const Board& board, GenKind kind, ScoredMove* start) {
  return movegen::withRules(board, [&](auto rules) {
    using R = decltype(rules);
    return board.toMove == WHITE ? movegen::Generator<WHITE, R>::generate(board, kind, start)
                                 : movegen::Generator<BLACK, R>::generate(board, kind, start);
  });
}

bool hasAnyLegalMove(const Board& board) {
  ScoredMove moves[MOVE_BUFFER_SIZE];
  return generateMoves(board, ALL_LEGAL, moves) != moves;
}

}  // namespace tarvolen
