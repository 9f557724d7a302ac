// The square bonuses of every main rule set, drawn as boards, and the fold of
// worth and bonus into the placement table at start-up.
#include "position/placement.h"

#include "board/rule_set.h"

namespace tarvolen {

namespace {

constexpr Score S(int mg, int eg) { return makeScore(mg, eg); }

// One square table as it is drawn below: row 0 is rank 8, row 7 is rank 1;
// the columns are the file pairs a/h, b/g, c/f, d/e.
struct SquareTable {
  Score cell[8][4];
};

// clang-format off

// Racing kings has no pawns at all.
constexpr SquareTable NO_BONUS = {};

// ---------------------------------------------------------------- pawns
// Rank 1 and rank 8 stay empty: no pawn stands there, except in horde.

constexpr SquareTable CHESS_PAWN = {{
  //    a/h         b/g         c/f         d/e
  { S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0) },  // 8
  { S( -4,  3), S( 20, -9), S( -8,  1), S( -4, 18) },  // 7
  { S( -6,  8), S( -8, -5), S( -6,  2), S( -2,  4) },  // 6
  { S( -6,  8), S(  5,  9), S(  3,  7), S( 21, -6) },  // 5
  { S(-17,  3), S( -9,  3), S( 20, -8), S( 35, -3) },  // 4
  { S(-18, -4), S( -2, -5), S( 19,  5), S( 24,  4) },  // 3
  { S(-11,  7), S(  6, -4), S(  7,  8), S(  3, -2) },  // 2
  { S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0) },  // 1
}};

// Close to the chess pawns; a little more pull towards promotion in the
// endgame, since a pawn cannot be traded off by an explosion next to it.
constexpr SquareTable ATOMIC_PAWN = {{
  //    a/h         b/g         c/f         d/e
  { S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0) },  // 8
  { S( -2, -1), S( 16, -5), S( -6,  2), S( -3, 28) },  // 7
  { S( -5, 10), S( -6, -3), S( -4,  4), S(  0,  8) },  // 6
  { S( -5, 10), S(  6, 10), S(  5,  9), S( 20, -2) },  // 5
  { S(-15,  6), S( -7,  4), S( 18, -5), S( 30,  0) },  // 4
  { S(-16,  0), S(  0, -3), S( 17,  6), S( 20,  5) },  // 3
  { S( -9, 12), S(  7, -4), S( 12,  6), S(  6, -3) },  // 2
  { S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0) },  // 1
}};

// The horde starts on ranks 1 to 4, so rank 1 is a real row; the bonus
// rises evenly from the home rank to the seventh.
constexpr SquareTable HORDE_PAWN = {{
  //    a/h         b/g         c/f         d/e
  { S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0) },  // 8
  { S( 21, 33), S( 32, 33), S( 44, 38), S( 50, 55) },  // 7
  { S( 12, 20), S( 22, 20), S( 33, 28), S( 40, 45) },  // 6
  { S(  3,  7), S( 11,  7), S( 22, 19), S( 31, 34) },  // 5
  { S( -6, -6), S(  1, -6), S( 10,  9), S( 22, 24) },  // 4
  { S(-14,-19), S( -9,-20), S( -1, -1), S( 12, 14) },  // 3
  { S(-23,-32), S(-20,-33), S(-12,-10), S(  2,  3) },  // 2
  { S(-32,-45), S(-30,-46), S(-23,-20), S( -7, -7) },  // 1
}};

// ---------------------------------------------------------------- knights

constexpr SquareTable CHESS_KNIGHT = {{
  //    a/h         b/g         c/f         d/e
  { S(-194,-109), S(-66,-89), S(-42,-50), S(-29,-13) },  // 8
  { S( -62, -65), S(-17,-50), S(  5,-24), S( 14, 13) },  // 7
  { S( -11, -54), S( 37,-38), S( 56, -7), S( 65, 27) },  // 6
  { S( -26, -46), S( 16,-25), S( 38,  3), S( 50, 40) },  // 5
  { S( -25, -41), S( 18,-25), S( 43,  6), S( 47, 38) },  // 4
  { S( -71, -50), S(-22,-39), S(  0, -7), S(  9, 28) },  // 3
  { S( -83, -69), S(-43,-54), S(-21,-17), S(-10,  9) },  // 2
  { S(-144, -98), S(-96,-82), S(-80,-46), S(-73,-14) },  // 1
}};

// Shared by giveaway, atomic, horde, kingofthehill, losers and threecheck:
// the chess knight, retuned by a point here and there.
constexpr SquareTable SHARED_KNIGHT = {{
  //    a/h         b/g         c/f         d/e
  { S(-195,-110), S(-66,-90), S(-42,-50), S(-29,-13) },  // 8
  { S( -63, -66), S(-17,-51), S(  5,-24), S( 14, 12) },  // 7
  { S( -12, -54), S( 36,-38), S( 56, -8), S( 64, 27) },  // 6
  { S( -26, -45), S( 16,-24), S( 38,  3), S( 50, 39) },  // 5
  { S( -24, -40), S( 18,-25), S( 42,  6), S( 47, 37) },  // 4
  { S( -70, -50), S(-22,-38), S(  0, -6), S(  9, 27) },  // 3
  { S( -82, -68), S(-43,-53), S(-21,-17), S(-10,  9) },  // 2
  { S(-143, -97), S(-96,-82), S(-80,-46), S(-73,-14) },  // 1
}};

// ---------------------------------------------------------------- bishops

constexpr SquareTable CHESS_BISHOP = {{
  //    a/h         b/g         c/f         d/e
  { S(-35,-55), S(-11,-32), S(-19,-36), S(-29,-17) },  // 8
  { S(-23,-34), S( 17,-10), S(  6,-12), S( -2,  6) },  // 7
  { S(-17,-24), S( 16, -2), S( 12,  0), S(  2, 13) },  // 6
  { S(-11,-26), S( 24, -4), S( 16, -7), S(  9, 14) },  // 5
  { S(-11,-26), S( 28, -3), S( 21, -5), S( 10, 16) },  // 4
  { S( -9,-23), S( 27,  0), S( 21, -3), S( 11, 16) },  // 3
  { S(-20,-34), S( 20, -9), S( 12,-14), S(  1,  4) },  // 2
  { S(-44,-58), S(-13,-31), S(-25,-37), S(-34,-19) },  // 1
}};

// Shared by every rule set but chess and racingkings: the chess bishop
// lowered by about ten throughout.
constexpr SquareTable SHARED_BISHOP = {{
  //    a/h         b/g         c/f         d/e
  { S(-45,-65), S(-21,-41), S(-29,-45), S(-39,-26) },  // 8
  { S(-33,-44), S(  7,-19), S( -4,-21), S(-12, -3) },  // 7
  { S(-27,-34), S(  6,-11), S(  2, -9), S( -8,  4) },  // 6
  { S(-21,-36), S( 14,-13), S(  6,-16), S( -1,  5) },  // 5
  { S(-21,-36), S( 18,-12), S( 11,-14), S(  0,  7) },  // 4
  { S(-19,-33), S( 17, -9), S( 11,-12), S(  1,  7) },  // 3
  { S(-30,-44), S( 10,-18), S(  2,-23), S( -9, -5) },  // 2
  { S(-54,-68), S(-23,-40), S(-35,-46), S(-44,-28) },  // 1
}};

// ---------------------------------------------------------------- rooks

constexpr SquareTable CHESS_ROOK = {{
  //    a/h         b/g         c/f         d/e
  { S(-23,  0), S(-15,  0), S(-11,  0), S( -5,  0) },  // 8
  { S(-12,  0), S(  4,  0), S(  8,  0), S( 12,  0) },  // 7
  { S(-21,  0), S( -7,  0), S(  0,  0), S(  2,  0) },  // 6
  { S(-22,  0), S( -7,  0), S(  0,  0), S(  1,  0) },  // 5
  { S(-22,  0), S( -6,  0), S( -1,  0), S(  2,  0) },  // 4
  { S(-21,  0), S( -9,  0), S( -4,  0), S(  2,  0) },  // 3
  { S(-21,  0), S( -8,  0), S( -3,  0), S(  0,  0) },  // 2
  { S(-25,  0), S(-16,  0), S(-16,  0), S( -9,  0) },  // 1
}};

// ---------------------------------------------------------------- queens

constexpr SquareTable CHESS_QUEEN = {{
  //    a/h         b/g         c/f         d/e
  { S( -1,-74), S( -4,-55), S( -1,-43), S(  0,-30) },  // 8
  { S( -2,-55), S(  7,-30), S(  7,-21), S(  6, -6) },  // 7
  { S( -2,-40), S(  6,-16), S(  8,-10), S( 10,  3) },  // 6
  { S( -3,-27), S(  9, -5), S(  8, 10), S(  7, 21) },  // 5
  { S( -1,-29), S(  8, -5), S( 10,  9), S(  7, 19) },  // 4
  { S( -2,-39), S(  6,-17), S(  9, -8), S(  9,  5) },  // 3
  { S( -4,-56), S(  6,-30), S(  9,-21), S(  8, -5) },  // 2
  { S(  0,-71), S( -4,-56), S( -3,-42), S( -1,-29) },  // 1
}};

// Shared by every rule set but chess and racingkings: the chess queen,
// retuned by a point here and there.
constexpr SquareTable SHARED_QUEEN = {{
  //    a/h         b/g         c/f         d/e
  { S( -1,-73), S( -4,-55), S( -1,-42), S(  0,-29) },  // 8
  { S( -3,-55), S(  7,-29), S(  7,-21), S(  6, -6) },  // 7
  { S( -2,-39), S(  6,-16), S(  9,-10), S( 10,  4) },  // 6
  { S( -3,-27), S(  9, -4), S(  8, 10), S(  7, 22) },  // 5
  { S( -1,-28), S(  8, -5), S( 10, 10), S(  8, 19) },  // 4
  { S( -2,-39), S(  6,-16), S( 10, -8), S(  9,  6) },  // 3
  { S( -4,-55), S(  7,-30), S(  9,-20), S(  8, -5) },  // 2
  { S(  1,-70), S( -4,-56), S( -2,-42), S( -1,-28) },  // 1
}};

// ---------------------------------------------------------------- kings

constexpr SquareTable CHESS_KING = {{
  //    a/h         b/g         c/f         d/e
  { S( 63,  9), S( 89, 55), S( 47, 80), S(  0, 90) },  // 8
  { S( 86, 50), S(128, 99), S( 63,122), S( 18,139) },  // 7
  { S(118, 95), S(159,155), S( 84,176), S( 41,174) },  // 6
  { S(149,108), S(177,163), S(115,200), S( 66,203) },  // 5
  { S(177,106), S(185,169), S(148,169), S(110,179) },  // 4
  { S(200, 83), S(245,138), S(176,167), S(110,165) },  // 3
  { S(264, 43), S(304, 92), S(238,143), S(180,132) },  // 2
  { S(267,  0), S(320, 48), S(270, 75), S(195, 84) },  // 1
}};

// In giveaway the king is an ordinary piece: it only wants to be central.
constexpr SquareTable GIVEAWAY_KING = {{
  //    a/h         b/g         c/f         d/e
  { S(-40,-50), S(-20,-25), S(-12,-10), S( -5,  0) },  // 8
  { S(-22,-25), S(  0,  0), S(  8, 10), S( 15, 20) },  // 7
  { S(-12,-10), S( 10, 10), S( 22, 25), S( 30, 35) },  // 6
  { S( -5,  0), S( 18, 20), S( 30, 35), S( 40, 45) },  // 5
  { S( -5,  0), S( 18, 20), S( 30, 35), S( 40, 45) },  // 4
  { S(-12,-10), S( 10, 10), S( 22, 25), S( 30, 35) },  // 3
  { S(-22,-25), S(  0,  0), S(  8, 10), S( 15, 20) },  // 2
  { S(-40,-50), S(-20,-25), S(-12,-10), S( -5,  0) },  // 1
}};

// Only Black has a king in horde; it fights the pawns from the middle.
constexpr SquareTable HORDE_KING = {{
  //    a/h         b/g         c/f         d/e
  { S( 20,  0), S( 40, 30), S( 30, 50), S( 10, 60) },  // 8
  { S( 40, 30), S( 70, 70), S( 60, 90), S( 40,100) },  // 7
  { S( 50, 50), S( 80, 90), S( 80,110), S( 60,120) },  // 6
  { S( 50, 60), S( 80,100), S( 90,120), S( 70,130) },  // 5
  { S( 50, 60), S( 80,100), S( 90,120), S( 70,130) },  // 4
  { S( 60, 50), S( 90, 90), S( 80,110), S( 60,120) },  // 3
  { S( 90, 30), S(110, 70), S( 80, 90), S( 60,100) },  // 2
  { S(100,  0), S(120, 40), S( 90, 60), S( 60, 70) },  // 1
}};

// A king on one of the four centre squares has won; the rule-set terms
// score that, so the table leaves those squares empty and pays for
// standing next to them instead.
constexpr SquareTable HILL_KING = {{
  //    a/h         b/g         c/f         d/e
  { S( 80, 20), S(110, 80), S( 90,120), S( 60,140) },  // 8
  { S(110, 70), S(160,130), S(140,180), S(110,200) },  // 7
  { S(150,120), S(210,190), S(210,240), S(190,250) },  // 6
  { S(220,165), S(255,235), S(185,245), S(  0,  0) },  // 5
  { S(246,175), S(267,245), S(180,249), S(  0,  0) },  // 4
  { S(230,110), S(280,175), S(230,240), S(200,250) },  // 3
  { S(265, 50), S(310,105), S(245,160), S(195,175) },  // 2
  { S(270,  0), S(322, 50), S(272, 85), S(200,100) },  // 1
}};

// clang-format on

// Tables tuned on self-play data (tools/tune.cpp, fed by tools/datagen.py),
// one generated file per rule set (or per set of rule sets sharing a table);
// the README lists how each was made and what it gained. The rows below name
// the tuned tables in place of the drawings they were tuned from.
// racingkings: knight, bishop, rook, queen, king.
#include "position/tuned/tuned_placement_racingkings.inc"
// crazyhouse: knight, king.
#include "position/tuned/tuned_placement_crazyhouse.inc"
// The king that atomic, losers and threecheck share, tuned on the three rule
// sets' data together.
#include "position/tuned/tuned_placement_shared_king.inc"

// Which square table each main rule set uses, pawn .. king. Tables named
// SHARED_ are the second tables that several rule sets have in common.
using TablesOfKinds = const SquareTable* [6];
constexpr PerRuleSet<TablesOfKinds> TABLE_OF = perRuleSet<TablesOfKinds>({
    {CHESS, {&CHESS_PAWN, &CHESS_KNIGHT, &CHESS_BISHOP, &CHESS_ROOK, &CHESS_QUEEN, &CHESS_KING}},
    {GIVEAWAY,
     {&CHESS_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &GIVEAWAY_KING}},
    {ATOMIC,
     {&ATOMIC_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &TUNED_SHARED_KING}},
    {CRAZYHOUSE,
     {&CHESS_PAWN, &TUNED_CRAZYHOUSE_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN,
      &TUNED_CRAZYHOUSE_KING}},
    {HORDE, {&HORDE_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &HORDE_KING}},
    {KING_OF_THE_HILL,
     {&CHESS_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &HILL_KING}},
    {LOSERS,
     {&CHESS_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &TUNED_SHARED_KING}},
    // There are no pawns in racingkings.
    {RACING_KINGS,
     {&NO_BONUS, &TUNED_RACING_KNIGHT, &TUNED_RACING_BISHOP, &TUNED_RACING_ROOK,
      &TUNED_RACING_QUEEN, &TUNED_RACING_KING}},
    {THREE_CHECK,
     {&CHESS_PAWN, &SHARED_KNIGHT, &SHARED_BISHOP, &CHESS_ROOK, &SHARED_QUEEN, &TUNED_SHARED_KING}},
});

struct BonusTables {
  Score entry[MAIN_VARIANT_COUNT][8][8][4];
};

// Turns the drawings (rank 8 first) into [rank seen from White] order;
// piece-type slots 0 and 7 stay zero.
constexpr BonusTables buildPlacementBonus() {
  BonusTables tables{};
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int pt = PAWN; pt <= KING; ++pt)
      for (int r = 0; r < 8; ++r)
        for (int fileIndex = 0; fileIndex < 4; ++fileIndex)
          tables.entry[v][pt][r][fileIndex] = TABLE_OF[v][pt - PAWN]->cell[7 - r][fileIndex];
  return tables;
}

constexpr BonusTables BONUS_TABLES = buildPlacementBonus();

}  // namespace

const Score (&PlacementBonus)[MAIN_VARIANT_COUNT][8][8][4] = BONUS_TABLES.entry;

uint32_t squareTableSharers(int ruleSet, int kind) {
  uint32_t sharers = 0;
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    if (TABLE_OF[v][kind - PAWN] == TABLE_OF[ruleSet][kind - PAWN]) sharers |= 1u << v;
  return sharers;
}

const Score HandPlacementBonus[8] = {
    S(0, 0), S(52, 12), S(56, 32), S(4, 4), S(13, 3), S(25, 10), S(0, 0), S(0, 0),
};

Score PlacementTable[MAIN_VARIANT_COUNT][16][65];

void initPlacementTables() {
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v) {
    // A black piece reads the table of its own colour's mirror image: the
    // ranks flipped, or where both sides run the same way the files only.
    const int blackMirror = ruleSets[v].blackMirror;
    for (int pc = WHITE_PAWN; pc <= WHITE_KING; ++pc) {
      const int pt = pc;
      const Score worth = makeScore(PieceWorth[v][MIDDLEGAME][pt], PieceWorth[v][ENDGAME][pt]);

      for (Square s = 0; s < 64; ++s) {
        const int fileIndex = fileOf(s) < 4 ? fileOf(s) : 7 - fileOf(s);
        PlacementTable[v][pc][s] = worth + PlacementBonus[v][pt][rankOf(s)][fileIndex];
        PlacementTable[v][pc + 8][s ^ blackMirror] = -PlacementTable[v][pc][s];
      }
      PlacementTable[v][pc][HAND_SLOT] = worth + HandPlacementBonus[pt];
      PlacementTable[v][pc + 8][HAND_SLOT] = -PlacementTable[v][pc][HAND_SLOT];
    }
  }
}

}  // namespace tarvolen
