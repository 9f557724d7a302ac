// The scaling rules of chess: the registered ones, found by material key, and
// the generic ones that the material analysis picks from piece counts. Each
// returns a scale factor for the strong side's endgame half, or NO_SCALE when
// none of its drawing patterns is on the board.
#include <algorithm>

#include "endgame/endgame.h"
#include "endgame/kpk.h"

namespace tarvolen {

namespace {

// By the larger relative rank (0 = rank 1) of two pawns held by a king in front.
constexpr int TwoPawnRankScale[8] = {0, 9, 10, 14, 21, 44, 0, 0};

inline int pushOf(Color c) { return c == WHITE ? 8 : -8; }

// The weak king stands on the pawn's path and cannot be chased off it: it is
// on the shade the bishop does not cover, or far from the promotion rank.
bool kingHoldsPath(const Board& board, Color strong, Color weak) {
  const Square pawn = pieceSquare(board, strong, PAWN);
  const Square weakKing = board.kingSquare(weak);
  return (fileAhead[strong][pawn] & squareBit[weakKing]) &&
         (!sameShade(weakKing, pieceSquare(board, strong, BISHOP)) || relativeRank(strong, weakKing) <= 5);
}

}  // namespace

// ------------------------------------------------------------ registered rules

int knightPawnVsKing(const Board& board, Color strong, Color weak) {
  const Square pawn = normalizeSquare(board, strong, pieceSquare(board, strong, PAWN));
  const Square weakKing = normalizeSquare(board, strong, board.kingSquare(weak));
  return pawn == SQ_A7 && distanceBetween(weakKing, SQ_A8) <= 1 ? DRAW_SCALE : NO_SCALE;
}

int knightPawnVsBishop(const Board& board, Color strong, Color weak) {
  const Square pawn = pieceSquare(board, strong, PAWN);
  const Bitboard bishopReach = bishopAttacks(pieceSquare(board, weak, BISHOP), board.occupied());
  if (bishopReach & fileAhead[strong][pawn]) return distanceBetween(board.kingSquare(weak), pawn);
  return NO_SCALE;
}

int rookPawnVsRook(const Board& board, Color strong, Color weak) {
  auto normal = [&](Square s) { return normalizeSquare(board, strong, s); };
  const Square strongKing = normal(board.kingSquare(strong));
  const Square weakKing = normal(board.kingSquare(weak));
  const Square strongRook = normal(pieceSquare(board, strong, ROOK));
  const Square pawn = normal(pieceSquare(board, strong, PAWN));
  const Square weakRook = normal(pieceSquare(board, weak, ROOK));
  const int f = fileOf(pawn), r = rankOf(pawn);
  const Square queening = makeSquare(f, 7);
  const int tempo = board.toMove == strong ? 1 : 0;
  const int weakKingToQueening = distanceBetween(weakKing, queening);
  const int strongKingToQueening = distanceBetween(strongKing, queening);

  // The weak king holds the queening square and the rook guards from the side or behind.
  if (r <= 4 && weakKingToQueening <= 1 && strongKing <= SQ_H5 &&
      (rankOf(weakRook) == 5 || (r <= 2 && rankOf(strongRook) != 5)))
    return DRAW_SCALE;
  if (r == 5 && weakKingToQueening <= 1 && rankOf(strongKing) + tempo <= 5 &&
      (rankOf(weakRook) == 0 || (!tempo && fileDistance(weakRook, pawn) >= 3)))
    return DRAW_SCALE;
  if (r >= 5 && weakKing == queening && rankOf(weakRook) == 0 &&
      (!tempo || distanceBetween(strongKing, pawn) >= 2))
    return DRAW_SCALE;
  // The rook stuck in front of an a7 pawn, with the weak rook behind it.
  if (pawn == SQ_A7 && strongRook == SQ_A8 && (weakKing == SQ_H7 || weakKing == SQ_G7) &&
      fileOf(weakRook) == 0 && (rankOf(weakRook) <= 2 || fileOf(strongKing) >= 3 || rankOf(strongKing) <= 4))
    return DRAW_SCALE;
  // The weak king blocks the pawn and the strong king is too far to help.
  if (r <= 4 && weakKing == pawn + 8 && distanceBetween(strongKing, pawn) - tempo >= 2 &&
      distanceBetween(strongKing, weakRook) - tempo >= 2)
    return DRAW_SCALE;

  // Winning patterns: the strong king is closer to the queening square.
  if (r == 6 && f != 0 && fileOf(strongRook) == f && strongRook != queening &&
      strongKingToQueening < weakKingToQueening - 2 + tempo &&
      strongKingToQueening < distanceBetween(weakKing, strongRook) + tempo)
    return 128 - 2 * strongKingToQueening;
  if (f != 0 && fileOf(strongRook) == f && strongRook < pawn) {
    const Square ahead = pawn + 8;
    const int weakKingToRook = distanceBetween(weakKing, strongRook);
    const int strongKingAhead = distanceBetween(strongKing, ahead);
    if (strongKingToQueening < weakKingToQueening - 2 + tempo &&
        strongKingAhead < distanceBetween(weakKing, ahead) - 2 + tempo &&
        (weakKingToRook + tempo >= 3 ||
         (strongKingToQueening < weakKingToRook + tempo && strongKingAhead < weakKingToRook + tempo)))
      return 128 - 8 * distanceBetween(pawn, queening) - 2 * strongKingToQueening;
  }

  // A pawn far back with the weak king in front of it.
  if (r <= 3 && weakKing > pawn) {
    if (fileOf(weakKing) == f) return 10;
    const int kingsApart = distanceBetween(strongKing, weakKing);
    if (fileDistance(weakKing, pawn) == 1 && kingsApart > 2) return 24 - 2 * kingsApart;
  }
  return NO_SCALE;
}

// A rook pawn against a bishop that can hold the corner.
int rookPawnVsBishop(const Board& board, Color strong, Color weak) {
  const Square pawn = pieceSquare(board, strong, PAWN);
  if (fileOf(pawn) != 0 && fileOf(pawn) != 7) return NO_SCALE;
  const Square weakKing = board.kingSquare(weak);
  const Square bishop = pieceSquare(board, weak, BISHOP);
  const int push = pushOf(strong);
  const int rank = relativeRank(strong, pawn) + 1;

  if (rank == 5 && sameShade(bishop, pawn)) {
    const int d = distanceBetween(pawn + 3 * push, weakKing);
    const bool kingFacesKing = d == 0 && weakKing == board.kingSquare(strong) + 2 * push;
    return d <= 2 && !kingFacesKing ? 24 : 48;
  }
  if (rank == 6 && distanceBetween(pawn + 2 * push, weakKing) <= 1 &&
      (emptyBoardAttacks[BISHOP][bishop] & squareBit[pawn + push]) && fileDistance(bishop, pawn) >= 2)
    return 8;
  return NO_SCALE;
}

int bishopPawnVsBishop(const Board& board, Color strong, Color weak) {
  if (kingHoldsPath(board, strong, weak)) return DRAW_SCALE;
  const Square strongBishop = pieceSquare(board, strong, BISHOP);
  const Square weakBishop = pieceSquare(board, weak, BISHOP);
  if (sameShade(strongBishop, weakBishop)) return NO_SCALE;

  // Bishops of different shades.
  const Square pawn = pieceSquare(board, strong, PAWN);
  const Bitboard path = fileAhead[strong][pawn];
  if (relativeRank(strong, pawn) <= 4) return DRAW_SCALE;
  if (path & board.pieces(weak, KING)) return DRAW_SCALE;
  if ((bishopAttacks(weakBishop, board.occupied()) & path) && distanceBetween(weakBishop, pawn) >= 3)
    return DRAW_SCALE;
  return NO_SCALE;
}

int bishopPawnVsKnight(const Board& board, Color strong, Color weak) {
  return kingHoldsPath(board, strong, weak) ? DRAW_SCALE : NO_SCALE;
}

// Two pawns against bishops of different shades: drawn when the weak king and
// bishop blockade the front pawn.
int twoBishopPawnsVsBishop(const Board& board, Color strong, Color weak) {
  const Square strongBishop = pieceSquare(board, strong, BISHOP);
  const Square weakBishop = pieceSquare(board, weak, BISHOP);
  if (sameShade(strongBishop, weakBishop)) return NO_SCALE;

  const Square* pawns = board.locations[makePiece(strong, PAWN)];
  const bool firstLeads = relativeRank(strong, pawns[0]) > relativeRank(strong, pawns[1]);
  const Square front = firstLeads ? pawns[0] : pawns[1];
  const Square other = firstLeads ? pawns[1] : pawns[0];
  const Square block1 = front + pushOf(strong);
  const Square block2 = makeSquare(fileOf(other), rankOf(front));
  const Square weakKing = board.kingSquare(weak);
  const bool kingOffShade = !sameShade(weakKing, strongBishop);
  const Bitboard bishopReach = bishopAttacks(weakBishop, board.occupied());

  switch (fileDistance(front, other)) {
    case 0:
      if (fileOf(weakKing) == fileOf(block1) &&
          relativeRank(strong, weakKing) >= relativeRank(strong, block1) && kingOffShade)
        return DRAW_SCALE;
      return NO_SCALE;
    case 1:
      if (weakKing == block1 && kingOffShade &&
          (weakBishop == block2 || (bishopReach & squareBit[block2]) || rankDistance(front, other) >= 2))
        return DRAW_SCALE;
      if (weakKing == block2 && kingOffShade && (weakBishop == block1 || (bishopReach & squareBit[block1])))
        return DRAW_SCALE;
      return NO_SCALE;
    default:
      return NO_SCALE;
  }
}

int twoRookPawnsVsRookPawn(const Board& board, Color strong, Color weak) {
  const Square* pawns = board.locations[makePiece(strong, PAWN)];
  const Bitboard weakPawns = board.pieces(weak, PAWN);
  for (int i = 0; i < 2; ++i)
    if (!(passedMask[strong][pawns[i]] & weakPawns)) return NO_SCALE;

  const int r = std::max(relativeRank(strong, pawns[0]), relativeRank(strong, pawns[1]));
  const Square weakKing = board.kingSquare(weak);
  if (fileDistance(weakKing, pawns[0]) <= 1 && fileDistance(weakKing, pawns[1]) <= 1 &&
      relativeRank(strong, weakKing) > r)
    return TwoPawnRankScale[r];
  return NO_SCALE;
}

// ------------------------------------------------------------ generic rules

// Pawns on one rook file with the weak king in front of them.
// ------------------------------------------------------------ generic rules

namespace {

int pawnsOnly(const Board& board, Color strong, Color weak) {
  const Bitboard pawns = board.pieces(strong, PAWN);
  if (!pawns) return NO_SCALE;
  const Square weakKing = board.kingSquare(weak);
  const bool kingInFront = !(pawns & ~ranksAhead[weak][rankOf(weakKing)]);
  const bool oneRookFile = !(pawns & ~FILE_A) || !(pawns & ~FILE_H);
  return kingInFront && oneRookFile && fileDistance(weakKing, lowestSquare(pawns)) <= 1 ? DRAW_SCALE
                                                                                        : NO_SCALE;
}

// One pawn each: if the king-and-pawn table draws without the weak pawn, the
// weak pawn will not make it worse.
int pawnVsPawn(const Board& board, Color strong, Color weak) {
  const Square strongKing = normalizeSquare(board, strong, board.kingSquare(strong));
  const Square weakKing = normalizeSquare(board, strong, board.kingSquare(weak));
  const Square pawn = normalizeSquare(board, strong, pieceSquare(board, strong, PAWN));
  if (rankOf(pawn) >= 4 && fileOf(pawn) != 0) return NO_SCALE;
  if (rankOf(pawn) < 1 || rankOf(pawn) > 6) return NO_SCALE;
  const Color us = board.toMove == strong ? WHITE : BLACK;
  return probeKpk(strongKing, pawn, weakKing, us) ? NO_SCALE : DRAW_SCALE;
}

int bishopWrongPawns(const Board& board, Color strong, Color weak) {
  const Bitboard strongPawns = board.pieces(strong, PAWN);
  if (!strongPawns) return NO_SCALE;
  const Square bishop = pieceSquare(board, strong, BISHOP);
  const Square weakKing = board.kingSquare(weak);

  // A rook pawn whose queening square the bishop does not cover.
  if (!(strongPawns & ~FILE_A) || !(strongPawns & ~FILE_H)) {
    const Square queening = makeSquare(fileOf(lowestSquare(strongPawns)), strong == WHITE ? 7 : 0);
    if (!sameShade(queening, bishop) && distanceBetween(queening, weakKing) <= 1) return DRAW_SCALE;
  }

  // Knight-file pawns locked on the seventh.
  const Bitboard allPawns = board.pieces(PAWN);
  const Bitboard fileB = FILE_A << 1, fileG = FILE_A << 6;
  const Bitboard weakPawns = board.pieces(weak, PAWN);
  if ((!(allPawns & ~fileB) || !(allPawns & ~fileG)) && board.undoTop->heavyMaterial[weak] == 0 &&
      weakPawns) {
    const Square weakPawn = strong == WHITE ? highestSquare(weakPawns) : lowestSquare(weakPawns);
    const Square blocker = weakPawn + pushOf(weak);
    if (relativeRank(strong, weakPawn) == 6 && (strongPawns & squareBit[blocker]) &&
        (!sameShade(bishop, weakPawn) || !hasMoreThanOne(strongPawns))) {
      const int strongKingDistance = distanceBetween(weakPawn, board.kingSquare(strong));
      const int weakKingDistance = distanceBetween(weakPawn, weakKing);
      if (relativeRank(strong, weakKing) >= 6 && weakKingDistance <= 2 &&
          weakKingDistance <= strongKingDistance)
        return DRAW_SCALE;
    }
  }
  return NO_SCALE;
}

// A rook defended by a pawn on the third rank in front of its king.
int queenVsRookFortress(const Board& board, Color strong, Color weak) {
  const Square weakKing = board.kingSquare(weak);
  const Square rook = pieceSquare(board, weak, ROOK);
  if (rook == NO_SQUARE) return NO_SCALE;
  if (relativeRank(weak, weakKing) <= 1 && relativeRank(weak, board.kingSquare(strong)) >= 3 &&
      relativeRank(weak, rook) == 2 &&
      (board.pieces(weak, PAWN) & kingAttacks(weakKing) & pawnAttacks(strong, rook)))
    return DRAW_SCALE;
  return NO_SCALE;
}

}  // namespace

const EndgameRule& bishopWrongPawnsScale(Color strong) {
  static const ScalingRule rules[2] = {{WHITE, bishopWrongPawns}, {BLACK, bishopWrongPawns}};
  return rules[strong];
}

const EndgameRule& queenVsRookFortressScale(Color strong) {
  static const ScalingRule rules[2] = {{WHITE, queenVsRookFortress}, {BLACK, queenVsRookFortress}};
  return rules[strong];
}

const EndgameRule& pawnsOnlyScale(Color strong) {
  static const ScalingRule rules[2] = {{WHITE, pawnsOnly}, {BLACK, pawnsOnly}};
  return rules[strong];
}

const EndgameRule& pawnVsPawnScale(Color strong) {
  static const ScalingRule rules[2] = {{WHITE, pawnVsPawn}, {BLACK, pawnVsPawn}};
  return rules[strong];
}

}  // namespace tarvolen
