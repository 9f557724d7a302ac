// Everything that depends only on the pawns, computed once per pawn key and
// cached per Worker: the pawn-structure score, passed pawns, pawn attacks and
// spans, semi-open files, pawns per shade and, lazily, each king's shelter.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

struct PawnRecord {
  HashKey key;
  Score pawnScore;
  Bitboard passedPawns[2];
  Bitboard pawnAttacks[2];
  Bitboard pawnAttackSpans[2];
  Square kingSquares[2];
  Score kingSafety[2];
  int castlingAtSafety[2];
  int semiOpenFiles[2];
  int pawnsOnShade[2][2];  // [colour][0 light, 1 dark]
  int fileAsymmetry;
  int openFileCount;
};

constexpr int PAWN_CACHE_SIZE = 16384;

struct PawnCache {
  PawnCache() : entries(PAWN_CACHE_SIZE) {}
  std::vector<PawnRecord> entries;  // indexed by the low 14 bits of the pawn key
};

void initConnectedBonus();
PawnRecord* probePawns(const Board& board);
// Shelter and storm of the king of colour c on kingSq, cached in the record.
Score kingSafetyOf(const Board& board, PawnRecord& record, Color c, Square kingSq);

}  // namespace tarvolen
