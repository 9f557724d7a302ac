// Weights of the king safety term: the parts of the king danger sum, the
// value of each kind of check the enemy can give, the danger of pieces in a
// crazyhouse hand, the pressure on the king's flank and the penalties that
// only atomic and three-check have. Danger parts are plain integers (the
// danger is squared before it becomes a Score); Scores are middlegame /
// endgame pairs. The one table that differs by rule set has a row per main
// rule set. Everything here is constant data, read by every Worker without
// locking.
#pragma once

#include "board/bitboard.h"
#include "board/per_rule_set.h"
#include "board/types.h"

namespace tarvolen {

// ---------------------------------------------------------------- king danger
// The attackers' count times their summed weight, cut at this.
constexpr int KING_ATTACK_CAP = 807;
// Per attack of an enemy piece on a square next to the king.
constexpr int ADJACENT_HIT_DANGER = 101;
// Per square next to the king that the enemy attacks and only the king holds.
constexpr int UNDEFENDED_SQUARE_DANGER = 235;
// Per square of the king area that the enemy attacks and we neither hold nor
// occupy, and once more when one of our pieces shields the king from a slider.
constexpr int WEAK_SQUARE_DANGER = 134;
// A good shelter lowers the danger by 7/5 of its middlegame value.
constexpr int SHELTER_DANGER_NUMERATOR = 7;
constexpr int SHELTER_DANGER_DIVISOR = 5;
constexpr int KING_DANGER_BASE = -5;
// Without a queen the enemy rarely mates (not in crazyhouse, where one may drop).
constexpr int NO_QUEEN_DANGER = -717;

// [piece kind] of a check the enemy can give on a square we do not hold.
inline constexpr int CheckWeight[8] = {0, 0, 924, 588, 688, 745, 0, 0};
// A check we do hold the square of still binds our pieces.
constexpr Score UNSAFE_CHECK = makeScore(10, 10);

// Crazyhouse: [piece kind] per piece in the enemy's hand.
inline constexpr int HandDangerWeight[8] = {0, 134, 199, 37, 100, 110, 0, 0};

// The danger costs danger² / 4096 (three-check after scaling it).
constexpr int KING_DANGER_DIVISOR = 4096;
// The cost is cut here, so that the king term, and the score it is added to,
// still fit the 16-bit half of a Score in the wildest attacks (in three-check
// the scaled danger of a massed attack would wrap around otherwise).
constexpr Value KING_DANGER_COST_LIMIT = 16000;

// Three-check: [checks the enemy has given] the factor on the danger, in
// halves (1.5, 2, 3, 3, 3, then 1).
inline constexpr int ThreeCheckDangerHalves[6] = {3, 4, 6, 6, 6, 2};

// ---------------------------------------------------------------- flank
// [king file] the files of the king's wing: a..d for files a..c, c..f for d
// and e, e..h for f..h.
inline constexpr Bitboard KingFlank[8] = {
    FILE_A * 0x0F, FILE_A * 0x0F, FILE_A * 0x0F, FILE_A * 0x3C,
    FILE_A * 0x3C, FILE_A * 0xF0, FILE_A * 0xF0, FILE_A * 0xF0,
};
// [colour] the ranks where an attack on that colour's king is built: White's
// ranks 1..5, Black's ranks 4..8.
inline constexpr Bitboard KingCamp[2] = {0x000000FFFFFFFFFFULL, 0xFFFFFFFFFF000000ULL};

// [main rule set] per enemy attack on the flank within our camp, and again
// for squares the enemy attacks twice and our pawns do not hold.
inline constexpr PerRuleSet<Score> FlankCrowding = perRuleSet<Score>({
    {CHESS,            makeScore(7, 0)},
    {GIVEAWAY,         makeScore(0, 0)},
    {ATOMIC,           makeScore(17, 0)},
    {CRAZYHOUSE,       makeScore(13, 20)},
    {HORDE,            makeScore(7, 0)},
    {KING_OF_THE_HILL, makeScore(7, 0)},
    {LOSERS,           makeScore(7, 0)},
    {RACING_KINGS,     makeScore(0, 0)},
    {THREE_CHECK,      makeScore(16, 9)},
});
// No pawn of either colour on the king's flank files.
constexpr Score PAWNLESS_FLANK = makeScore(20, 80);

// Atomic: per piece of either colour next to the king, which a capture there
// would blow up with it.
constexpr Score ATOMIC_KING_NEIGHBOUR = makeScore(100, 100);

}  // namespace tarvolen
