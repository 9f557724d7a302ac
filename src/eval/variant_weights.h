// Tuned weights of the terms that only some rule sets have: the capture
// threats and offers of giveaway and losers, the checks already given in
// three-check, the breakthrough against the horde, the king's reach of the
// centre in king of the hill and the king race. Scores are middlegame /
// endgame pairs; everything here is constant data, read by every Worker
// without locking.
#pragma once

#include "board/types.h"

namespace tarvolen {

// ---------------------------------------------------------------- giveaway, losers
// [row][column]. Row: 1 if some capturable piece is also defended, plus 2 if
// the enemy can capture one of ours as well. Column: the piece kind that can
// capture alone, or 0 when every piece of that kind that can capture shares
// its target with another attacker.
inline constexpr Score GiveawayThreat[4][7] = {
    {makeScore(27, 140), makeScore(23, 95), makeScore(160, 112), makeScore(78, 129),
     makeScore(65, 75), makeScore(70, 13), makeScore(146, 123)},
    {makeScore(58, 82), makeScore(80, 112), makeScore(124, 87), makeScore(103, 110),
     makeScore(185, 107), makeScore(72, 60), makeScore(126, 62)},
    {makeScore(111, 127), makeScore(102, 95), makeScore(121, 183), makeScore(140, 37),
     makeScore(120, 99), makeScore(55, 11), makeScore(88, 93)},
    {makeScore(56, 69), makeScore(72, 124), makeScore(109, 154), makeScore(98, 149),
     makeScore(129, 113), makeScore(147, 72), makeScore(157, 152)},
};
// Per own piece while both sides have captures.
constexpr Score GIVEAWAY_OWN_COUNT = makeScore(122, 119);
// Per empty square that a move could reach and the enemy attacks, and again
// when we could not take back there.
constexpr Score GIVEAWAY_OFFER = makeScore(216, 279);
constexpr Score GIVEAWAY_LOOSE_OFFER = makeScore(441, 341);

// ---------------------------------------------------------------- three-check
// By the number of checks already given, 0..3.
inline constexpr Score ChecksGivenBonus[4] = {makeScore(0, 0), makeScore(489, 373), makeScore(1998, 1102),
                                             makeScore(0, 0)};

// ---------------------------------------------------------------- horde
// Per horde pawn, before the divisions by the pawn wall's thickness and by
// the attacker's heavy pieces.
constexpr Score HORDE_BREAKTHROUGH = makeScore(71, 61);

// ---------------------------------------------------------------- king of the hill
// By the king's remaining effort to stand on one central square, 0..5.
inline constexpr Score CentreReachBonus[6] = {makeScore(1991, 1658), makeScore(448, 364), makeScore(163, 176),
                                             makeScore(80, 89),     makeScore(50, 50),   makeScore(0, 0)};

// ---------------------------------------------------------------- racing kings
// By the number of king moves still needed to reach rank 8, 0..7.
inline constexpr Score RaceProgressBonus[8] = {makeScore(14216, 14428), makeScore(5931, 5364),
                                              makeScore(4372, 3800),   makeScore(2678, 2467),
                                              makeScore(1577, 1515),   makeScore(960, 914),
                                              makeScore(518, 480),     makeScore(0, 0)};

}  // namespace tarvolen
