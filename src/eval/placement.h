// Piece worths and square bonuses of every main rule set, folded at start-up
// into one placement table per rule set. The Board keeps the sum of the
// placement entries of all its pieces (and, in crazyhouse, of the pieces in
// hand) as one incrementally updated Score; the evaluation starts from it.
// Filled once by initPlacementTables() and read-only afterwards.
#pragma once

#include "board/types.h"

namespace tarvolen {

constexpr int HAND_SLOT = 64;
enum GamePhase : int { MIDDLEGAME = 0, ENDGAME = 1 };

// [main rule set][phase][piece code]; the black entries are copies of the white ones.
extern Value MaterialWorth[MAIN_VARIANT_COUNT][2][16];
// [main rule set][piece type][rank seen from White][file index a/h, b/g, c/f, d/e].
// Slots 0 and 7 are zero; the tables are symmetric about the d/e centre line.
// A reference to a table built at compile time, because several rule sets
// share one drawn square table and the drawings are written rank 8 first.
extern const Score (&PlacementBonus)[MAIN_VARIANT_COUNT][8][8][4];
extern const Score HandPlacementBonus[8];
// [main rule set][piece code][square or HAND_SLOT].
extern Score PlacementTable[MAIN_VARIANT_COUNT][16][65];

void initPlacementTables();

inline Score placementOf(int variant, int piece, int slot) {
  return PlacementTable[variant][piece][slot];
}

}  // namespace tarvolen
