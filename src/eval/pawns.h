// Everything that depends only on the pawns, computed once per pawn key and
// cached in the evaluation caches: the pawn-structure score, passed pawns, pawn attacks and
// spans, semi-open files, pawns per shade and, lazily, each king's shelter.
//
// A record is filled completely before its key is stored, and a slot's key is
// only ever the key of a position that lands on that slot. The pawn key does
// not name the rule set while the weights differ by rule set, so a record
// also keeps the rule set it was built for (and, in horde, which side has no
// king, since only that side pays the file term) and hits only for those. The
// cached king safety of a colour holds for one king square, that colour's
// castling rights and (threecheck) the checks the opponent has given; any
// other combination recomputes it. Only probePawns and kingSafetyOf write records.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"
#include "position/board.h"

namespace tarvolen {

struct EvalCaches;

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
  Score sideScore[2];     // each colour's own pawn terms; pawnScore is White's minus Black's
  Variant tableRow;       // main rule set whose weights built the record
  int kinglessSides;      // horde: bit c set when colour c has no king (0 elsewhere)
  int checksAtSafety[2];  // threecheck: checks the opponent had given when kingSafety was computed
};

constexpr int PAWN_CACHE_SIZE = 16384;

struct PawnCache {
  // Every slot starts with a key whose low bits name another slot, so that no
  // pawn key hits an unfilled record.
  PawnCache();
  PawnRecord& slotOf(HashKey key) { return entries[key & (PAWN_CACHE_SIZE - 1)]; }
  std::vector<PawnRecord> entries;  // indexed by the low 14 bits of the pawn key
};

// The dark squares (a1 is dark); pawnsOnShade and bishops index shades with shadeOf.
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
constexpr int shadeOf(Square s) { return int((DARK_SQUARES >> s) & 1); }

// How an enemy pawn on a file next to the king storms the shelter.
enum StormKind : int { STORM_KING_BLOCKED, STORM_UNOPPOSED, STORM_PAWN_BLOCKED, STORM_FREE };

constexpr Value SHELTER_BASE = 258;

// [main rule set][opposed][phalanx][two or more supporters][relative rank 0..7],
// built by initConnectedBonus; ranks 0 and 7 stay zero.
extern Score ConnectedBonus[MAIN_VARIANT_COUNT][2][2][2][8];

// At start-up, after the square-set tables exist.
void initConnectedBonus();

// The Board's PawnRecord from the given caches, built if the cache did not hold it.
PawnRecord* probePawns(const Board& board, EvalCaches& caches);

// Shelter and storm of the king of colour c on kingSq, cached in the record;
// record must be the Board's PawnRecord. kingSq must be a real square: a side
// without a king (the horde, an exploded atomic king) has no shelter, and
// callers skip the call and count that side's whole king term as zero.
Score kingSafetyOf(const Board& board, PawnRecord& record, Color c, Square kingSq);

// The shelter of our pawns in front of a king of colour us on kingSq, less the
// storm of the enemy pawns there (middlegame units; higher is safer).
Value shelterStorm(const Board& board, Color us, Square kingSq);

}  // namespace tarvolen
