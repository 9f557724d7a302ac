// Tuned weights of the threat, passed pawn, space and initiative terms, one
// home per table. Scores are middlegame / endgame pairs; tables that differ by
// rule set have one row per main rule set with the same layout. Everything
// here is constant data, read by every Worker without locking.
#pragma once

#include "board/per_rule_set.h"
#include "board/types.h"

namespace tarvolen {

// ---------------------------------------------------------------- threats
// An enemy piece (not a pawn) attacked by one of our pawns that is itself
// safe, per such piece; and once when some piece is attacked only by pawns
// that the enemy could take.
constexpr Score PAWN_THREAT_SAFE = makeScore(182, 175);
constexpr Score PAWN_THREAT_HANGING = makeScore(71, 61);

// [kind of the attacked piece]: attacks by our knights and bishops, and by our
// rooks. The king's entry is zero: the rank term alone counts for it.
inline constexpr Score MinorThreat[8] = {
    makeScore(0, 0),  makeScore(0, 33),   makeScore(45, 43), makeScore(46, 47),
    makeScore(72, 107), makeScore(48, 118), makeScore(0, 0),   makeScore(0, 0),
};
inline constexpr Score RookThreat[8] = {
    makeScore(0, 0),  makeScore(0, 25),  makeScore(40, 62), makeScore(40, 59),
    makeScore(0, 34), makeScore(35, 48), makeScore(0, 0),   makeScore(0, 0),
};

// Per rank the attacked piece has advanced, counted from its owner's side.
constexpr Score THREAT_BY_RANK = makeScore(16, 3);
// Per weak enemy piece that nothing of the enemy defends.
constexpr Score HANGING_PIECE = makeScore(48, 27);
// [0 one, 1 several] weak enemy pieces next to our king.
inline constexpr Score KingThreat[2] = {makeScore(3, 62), makeScore(9, 138)};
// Per enemy piece that a safe pawn push would attack.
constexpr Score PAWN_PUSH_THREAT = makeScore(38, 22);

// ---------------------------------------------------------------- passed pawns
// [main rule set][0 middlegame, 1 endgame][relative rank 2..7 as 0..5].
inline constexpr PerRuleSet<Value[2][6]> PassedRankBonus = perRuleSet<Value[2][6]>({
    {CHESS,            {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {GIVEAWAY,         {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {ATOMIC,           {{95, 118, 94, 142, 196, 204}, {86, 43, 61, 62, 150, 256}}},
    {CRAZYHOUSE,       {{15, 23, 13, 88, 177, 229}, {27, 13, 19, 111, 140, 203}}},
    {HORDE,            {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {KING_OF_THE_HILL, {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {LOSERS,           {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {RACING_KINGS,     {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
    {THREE_CHECK,      {{5, 5, 31, 73, 166, 252}, {7, 14, 38, 73, 166, 252}}},
});

// [file a..h]: rook pawns run more easily, central ones less so in the endgame.
inline constexpr Score PassedFileBonus[8] = {
    makeScore(9, 10),    makeScore(2, 10),    makeScore(1, -8), makeScore(-20, -12),
    makeScore(-20, -12), makeScore(1, -8),    makeScore(2, 10), makeScore(9, 10),
};

// Per square of the pawn's path that the enemy occupies or attacks.
constexpr Score PASSED_HINDERED = makeScore(7, 0);

// Endgame weights of the king distances to the square in front of the pawn,
// per unit of the rank factor: the enemy king far away is good, our own king
// near (and near the square after it) is good.
constexpr int PASSED_ENEMY_KING_WEIGHT = 5;
constexpr int PASSED_OWN_KING_WEIGHT = 2;
constexpr int PASSED_OWN_KING_NEXT_WEIGHT = 1;
// Horde, where only one king exists: the offsets that centre its distance term.
constexpr int HORDE_PASSED_ENEMY_KING_OFFSET = 10;
constexpr int HORDE_PASSED_OWN_KING_OFFSET = 25;

// Weights k of the free path (per unit of the rank factor, both halves).
constexpr int PASSED_PATH_FREE = 18;
constexpr int PASSED_BLOCK_SAFE = 8;
constexpr int PASSED_PATH_DEFENDED = 6;
constexpr int PASSED_BLOCK_DEFENDED = 4;

// ---------------------------------------------------------------- space
constexpr int SPACE_CAP = 16;
// [main rule set] divisor of bonus × weight²; the horde's kingless side uses
// its own, much larger one.
inline constexpr PerRuleSet<int> SpaceDivisor = perRuleSet<int>({
    {CHESS,            18},
    {GIVEAWAY,         18},
    {ATOMIC,           18},
    {CRAZYHOUSE,       18},
    {HORDE,            18},
    {KING_OF_THE_HILL, 22},
    {LOSERS,           18},
    {RACING_KINGS,     18},
    {THREE_CHECK,      18},
});
constexpr int HORDE_KINGLESS_SPACE_DIVISOR = 200;
// King of the hill: per central square of our half held behind our pawns.
constexpr Score SPACE_CENTRE_KOTH = makeScore(157, 202);

// ---------------------------------------------------------------- initiative
constexpr int INITIATIVE_WEIGHT = 8;
constexpr int INITIATIVE_OFFSET = 17;
constexpr int INITIATIVE_PAWN = 12;
constexpr int INITIATIVE_BOTH_WINGS = 16;

}  // namespace tarvolen
