// Square-set tables and slider attacks. Every table is filled once by
// initBitboards() at start-up and is read-only afterwards, so any thread may
// read it without locking. Slider lookups use magic factors applied as two
// 32-bit multiplications, which keeps them fast on 32-bit processors, and
// population counts add four lookups in a 16-bit table.
//
// Builds for processors that have them may choose faster bit operations at
// configure time (see CMakeLists.txt): TARVOLEN_HW_POPCNT counts with the
// population-count instruction, and TARVOLEN_SLIDER_PEXT indexes a second set
// of slider tables with the parallel bit extract instruction. Their answers
// are those of the portable forms, which stay available under their own names
// for the tests that compare the two.
#pragma once

#include "board/types.h"

#ifdef TARVOLEN_SLIDER_PEXT
#include <immintrin.h>
#endif

namespace tarvolen {

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_8 = RANK_1 << 56;

extern uint8_t popCount16[65536];
extern Bitboard squareBit[64];
extern Bitboard fileSet[8];
extern Bitboard rankSet[8];
extern Bitboard adjacentFileSet[8];
extern Bitboard ranksAhead[2][8];
extern Bitboard fileAhead[2][64];
extern Bitboard attackSpan[2][64];
extern Bitboard passedMask[2][64];
extern int32_t kingDistance[64][64];
extern Bitboard distanceRing[64][8];
extern Bitboard stepAttacks[16][64];
extern Bitboard emptyBoardAttacks[8][64];
extern Bitboard lineThrough[64][64];
extern Bitboard squaresBetween[64][64];

struct SliderMagic {
  Bitboard mask;
  uint64_t factor;
  uint32_t shift;
  Bitboard* block;
};
extern SliderMagic rookMagics[64];
extern SliderMagic bishopMagics[64];

void initBitboards();

inline int lowestSquare(Bitboard b) {
  uint32_t low = uint32_t(b);
  return low ? __builtin_ctz(low) : 32 + __builtin_ctz(uint32_t(b >> 32));
}
inline int highestSquare(Bitboard b) {
  uint32_t high = uint32_t(b >> 32);
  return high ? 63 - __builtin_clz(high) : 31 - __builtin_clz(uint32_t(b));
}
inline int popLowest(Bitboard& b) {
  int s = lowestSquare(b);
  b &= b - 1;
  return s;
}
inline int countSquaresPortable(Bitboard b) {
  return popCount16[b & 0xFFFF] + popCount16[(b >> 16) & 0xFFFF] +
         popCount16[(b >> 32) & 0xFFFF] + popCount16[b >> 48];
}
inline int countSquares(Bitboard b) {
#ifdef TARVOLEN_HW_POPCNT
  return __builtin_popcountll(b);
#else
  return countSquaresPortable(b);
#endif
}
inline bool hasMoreThanOne(Bitboard b) { return (b & (b - 1)) != 0; }

inline uint32_t magicIndex(const SliderMagic& m, Bitboard occupancy) {
  uint32_t low = uint32_t(occupancy) & uint32_t(m.mask);
  uint32_t high = uint32_t(occupancy >> 32) & uint32_t(m.mask >> 32);
  return (low * uint32_t(m.factor) ^ high * uint32_t(m.factor >> 32)) >> m.shift;
}
inline Bitboard rookAttacksPortable(Square s, Bitboard occupancy) {
  return rookMagics[s].block[magicIndex(rookMagics[s], occupancy)];
}
inline Bitboard bishopAttacksPortable(Square s, Bitboard occupancy) {
  return bishopMagics[s].block[magicIndex(bishopMagics[s], occupancy)];
}

#ifdef TARVOLEN_SLIDER_PEXT
// Per square the relevant occupancy mask and a block indexed by the mask's
// squares extracted from the occupancy, in their order.
struct SliderExtract {
  Bitboard mask;
  Bitboard* block;
};
extern SliderExtract rookExtracts[64];
extern SliderExtract bishopExtracts[64];

inline Bitboard rookAttacks(Square s, Bitboard occupancy) {
  return rookExtracts[s].block[_pext_u64(occupancy, rookExtracts[s].mask)];
}
inline Bitboard bishopAttacks(Square s, Bitboard occupancy) {
  return bishopExtracts[s].block[_pext_u64(occupancy, bishopExtracts[s].mask)];
}
#else
inline Bitboard rookAttacks(Square s, Bitboard occupancy) { return rookAttacksPortable(s, occupancy); }
inline Bitboard bishopAttacks(Square s, Bitboard occupancy) {
  return bishopAttacksPortable(s, occupancy);
}
#endif
inline Bitboard queenAttacks(Square s, Bitboard occupancy) {
  return rookAttacks(s, occupancy) | bishopAttacks(s, occupancy);
}
// Attacks of a piece code on s: sliders through the occupancy, the others
// from the step table (a pawn code gives that colour's pawn attacks).
inline Bitboard sliderAttacks(int piece, Square s, Bitboard occupancy) {
  switch (kindOf(piece)) {
    case BISHOP: return bishopAttacks(s, occupancy);
    case ROOK: return rookAttacks(s, occupancy);
    case QUEEN: return queenAttacks(s, occupancy);
    default: return stepAttacks[piece][s];
  }
}
inline Bitboard pawnAttacks(Color c, Square s) { return stepAttacks[makePiece(c, PAWN)][s]; }
inline Bitboard knightAttacks(Square s) { return stepAttacks[WHITE_KNIGHT][s]; }
inline Bitboard kingAttacks(Square s) { return stepAttacks[WHITE_KING][s]; }

// One step of a whole set toward rank 8 (+8), rank 1 (-8) or a diagonal,
// with the squares that wrapped around the edge masked off.
template <int STEP>
constexpr Bitboard shiftSet(Bitboard b) {
  if constexpr (STEP == 8) return b << 8;
  else if constexpr (STEP == -8) return b >> 8;
  else if constexpr (STEP == 9) return (b & ~FILE_H) << 9;
  else if constexpr (STEP == 7) return (b & ~FILE_A) << 7;
  else if constexpr (STEP == -7) return (b & ~FILE_H) >> 7;
  else if constexpr (STEP == -9) return (b & ~FILE_A) >> 9;
  else if constexpr (STEP == 1) return (b & ~FILE_H) << 1;
  else if constexpr (STEP == -1) return (b & ~FILE_A) >> 1;
  else return 0;
}

// The squares of one rank (0 = rank 1), and of rank r counted from colour c's side.
constexpr Bitboard rankBits(int rank) { return RANK_1 << (8 * rank); }
constexpr Bitboard relativeRankBits(Color c, int r) { return rankBits(c == WHITE ? r : 7 - r); }

// One step forward, seen from US: the square offset and the whole-set shift.
template <Color US>
constexpr int UP = US == WHITE ? 8 : -8;
template <Color US>
constexpr Bitboard shiftUp(Bitboard b) {
  return US == WHITE ? shiftSet<8>(b) : shiftSet<-8>(b);
}

// The reference slide used to build and to check the slider tables.
Bitboard slideFrom(const int directions[4], Square s, Bitboard occupancy);
extern const int ROOK_DIRECTIONS[4];
extern const int BISHOP_DIRECTIONS[4];

}  // namespace tarvolen
