// Square maps and counting tables that turn a placement of pieces into the
// index of its entry in a tablebase file. They describe the published file
// format and never change: initTablebaseIndexTables() fills the computed ones
// before any table is read (only its first call does anything), and every
// thread reads them without locking afterwards.
#pragma once

#include <cstdint>

namespace tarvolen {

// Most pieces a table may hold, and most pieces of one group.
constexpr int TB_PIECE_LIMIT = 6;

// binomial[k][n]: ways to choose k of n squares.
extern uint64_t binomial[TB_PIECE_LIMIT + 1][64];
// Off-diagonal squares of the a1-d1-d4 triangle get 0..5, its diagonal squares 6..9.
extern int triangleOf[64];
// The 28 squares below the a1-h8 diagonal (file greater than rank), numbered 0..27.
extern int lowerTriangle[64];
// Two unique pieces that may not stand side by side (the two kings of chess).
extern int kingPairMap[10][64];
// Pawn squares a2..h7 numbered so that the leading pawn is the one with the highest value.
extern int pawnRankMap[64];
// Index of a leading group of c pawns by the square of its leading pawn, and
// the group size per file a..d.
extern uint64_t leadPawnIndex[TB_PIECE_LIMIT][64];
extern uint64_t leadPawnCount[TB_PIECE_LIMIT][4];
// Leading groups of k + 1 like pieces (tables without unique pieces).
extern uint64_t likeGroupIndex[TB_PIECE_LIMIT][10];
extern uint64_t likeGroupCount[TB_PIECE_LIMIT];

// Stored tables, a1 first.
extern const int symmetryClass[64];
extern const int twistMap[64];
extern const int likePairMap[10][64];

void initTablebaseIndexTables();

// Square helpers of the index arithmetic.
constexpr int squareFile(int s) { return s & 7; }
constexpr int squareRank(int s) { return s >> 3; }
constexpr bool onDiagonal(int s) { return squareFile(s) == squareRank(s); }
constexpr bool aboveDiagonal(int s) { return squareRank(s) > squareFile(s); }
constexpr int flipDiagonal(int s) { return ((s << 3) | (s >> 3)) & 63; }

}  // namespace tarvolen
