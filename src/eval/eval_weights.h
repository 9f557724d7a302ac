// Tuned weights of the main evaluation's piece terms, the driver's thresholds
// and the tempo bonus, one home per table. Scores are middlegame / endgame
// pairs; tables that differ by rule set have one row per main rule set.
// Everything here is constant data, read by every Worker without locking.
#pragma once

#include "board/per_rule_set.h"
#include "board/types.h"
#include "position/placement.h"

namespace tarvolen {

// ---------------------------------------------------------------- thresholds
// The driver's thresholds are counted in chess middlegame worths (the unit of
// heavyMaterial in every rule set).
constexpr Value LAZY_MARGIN = 1500;
// Per main rule set: does a lead of LAZY_MARGIN end the evaluation early?
// Only in standard chess is material alone that decisive.
inline constexpr PerRuleSet<bool> LazyExit = perRuleSet<bool>({
    {CHESS,            true},
    {GIVEAWAY,         false},
    {ATOMIC,           false},
    {CRAZYHOUSE,       false},
    {HORDE,            false},
    {KING_OF_THE_HILL, false},
    {LOSERS,           false},
    {RACING_KINGS,     false},
    {THREE_CHECK,      false},
});
constexpr Value BISHOP_WORTH_MG = PieceWorth[CHESS][MIDDLEGAME][BISHOP];
constexpr Value BISHOP_WORTH_EG = PieceWorth[CHESS][ENDGAME][BISHOP];
constexpr Value QUEEN_WORTH_MG = PieceWorth[CHESS][MIDDLEGAME][QUEEN];
constexpr Value SPACE_MATERIAL_THRESHOLD = 12222;

// ---------------------------------------------------------------- king attackers
// By piece kind; pawns and kings never count as attackers of the king area.
inline constexpr int AttackerWeight[8] = {0, 0, 78, 56, 45, 11, 0, 0};

// ---------------------------------------------------------------- piece terms
// [piece kind][distance to the own king]: pieces near their king defend it.
inline constexpr Score ProtectorBonus[8][8] = {
    {},
    {},
    {makeScore(0, 0), makeScore(7, 9), makeScore(7, 1), makeScore(1, 5),
     makeScore(-10, -4), makeScore(-1, -4), makeScore(-7, -3), makeScore(-16, -10)},
    {makeScore(0, 0), makeScore(11, 8), makeScore(-7, -1), makeScore(-1, -2),
     makeScore(-1, -7), makeScore(-11, -3), makeScore(-9, -1), makeScore(-16, -1)},
    {makeScore(0, 0), makeScore(10, 0), makeScore(-2, 2), makeScore(-5, 4),
     makeScore(-6, 2), makeScore(-14, -3), makeScore(-2, -9), makeScore(-12, -7)},
    {makeScore(0, 0), makeScore(3, -5), makeScore(2, -5), makeScore(-4, 0),
     makeScore(-9, -6), makeScore(-4, 7), makeScore(-13, -7), makeScore(-10, -7)},
    {},
    {},
};

// [0 knight, 1 bishop][supported by an own pawn].
inline constexpr Score OutpostBonus[2][2] = {
    {makeScore(22, 6), makeScore(33, 9)},
    {makeScore(9, 2), makeScore(14, 4)},
};

constexpr Score MINOR_BEHIND_PAWN = makeScore(16, 0);
constexpr Score BISHOP_PAWN_PENALTY = makeScore(8, 12);
constexpr Score CORNERED_BISHOP = makeScore(50, 50);
constexpr Score ROOK_ON_PAWN = makeScore(8, 24);
// [0 semi-open, 1 open].
inline constexpr Score RookFileBonus[2] = {makeScore(20, 7), makeScore(45, 20)};
constexpr Score TRAPPED_ROOK = makeScore(92, 0);
constexpr Score PINNED_QUEEN = makeScore(50, 10);

// ---------------------------------------------------------------- tempo
// The side to move's bonus; drop games and the race value the move more.
inline constexpr PerRuleSet<Value> TempoBonus = perRuleSet<Value>({
    {CHESS,            20},
    {GIVEAWAY,         20},
    {ATOMIC,           20},
    {CRAZYHOUSE,       100},
    {HORDE,            20},
    {KING_OF_THE_HILL, 20},
    {LOSERS,           20},
    {RACING_KINGS,     100},
    {THREE_CHECK,      20},
});

// ---------------------------------------------------------------- mobility
// [main rule set][piece kind][number of mobility squares]; a queen reaches at
// most 27 squares, the rows of the shorter-ranged kinds end earlier.
constexpr int MOBILITY_SLOTS = 28;
extern const Score (&MobilityTable)[MAIN_VARIANT_COUNT][8][MOBILITY_SLOTS];

}  // namespace tarvolen
