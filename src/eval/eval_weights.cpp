/*
 * Supplies the mobility scores that the piece terms add for each knight, bishop, rook and queen.
 * Hand-entered rows for a few rule sets are doubled or recombined by constexpr functions, then
 * spread into one array indexed by rule set, piece kind and square count. All of this happens at
 * compile time, so the finished table is constant data that needs no set-up call. The evaluation
 * reads it only through the MobilityTable reference defined last.
 */
#include "eval/eval_weights.h"

namespace tarvolen {

namespace {

constexpr Score S(int mg, int eg) { return makeScore(mg, eg); }

// One rule set's mobility rows, by the number of squares a piece reaches.
struct MobilityRows {
  // Each row has one slot more than the most squares its kind can reach, because slot 0 is for a
  // piece with none: a knight reaches at most 8 squares and so needs 9 slots.
  Score knight[9];
  Score bishop[14];
  Score rook[15];
  Score queen[28];
};

// clang-format off

constexpr MobilityRows CHESS_MOBILITY = {
  { S(-75,-76), S(-57,-54), S( -9,-28), S( -2,-10), S(  6,  5), S( 14, 12),
    S( 22, 26), S( 29, 29), S( 36, 29) },
  { S(-48,-59), S(-20,-23), S( 16, -3), S( 26, 13), S( 38, 24), S( 51, 42),
    S( 55, 54), S( 63, 57), S( 63, 65), S( 68, 73), S( 81, 78), S( 81, 86),
    S( 91, 88), S( 98, 97) },
  { S(-60,-77), S(-26,-20), S(-11, 27), S( -6, 57), S( -3, 69), S( -1, 82),
    S( 10,109), S( 16,121), S( 24,131), S( 25,143), S( 32,155), S( 32,163),
    S( 43,167), S( 48,171), S( 56,173) },
  { S(-39,-36), S(-21,-15), S(  3,  8), S(  3, 18), S( 14, 34), S( 22, 54),
    S( 28, 61), S( 41, 73), S( 43, 79), S( 48, 92), S( 56, 94), S( 60,104),
    S( 60,113), S( 66,120), S( 67,123), S( 70,126), S( 71,133), S( 73,136),
    S( 79,140), S( 88,143), S( 88,148), S( 99,166), S(102,170), S(102,175),
    S(106,184), S(109,191), S(113,206), S(116,212) },
};

// Atomic, king of the hill and losers; also the rook and queen rows of
// crazyhouse and horde, and, doubled, the whole table of giveaway and the race.
constexpr MobilityRows SHARED_MOBILITY = {
  { S(-75,-76), S(-56,-54), S( -9,-26), S( -2,-10), S(  6,  5), S( 15, 11),
    S( 22, 26), S( 30, 28), S( 36, 29) },
  { S(-48,-58), S(-21,-19), S( 16, -2), S( 26, 12), S( 37, 22), S( 51, 42),
    S( 54, 54), S( 63, 58), S( 65, 63), S( 71, 70), S( 79, 74), S( 81, 86),
    S( 92, 90), S( 97, 94) },
  { S(-56,-78), S(-25,-18), S(-11, 26), S( -5, 55), S( -4, 70), S( -1, 81),
    S(  8,109), S( 14,120), S( 21,128), S( 23,143), S( 31,154), S( 32,160),
    S( 43,165), S( 49,168), S( 59,169) },
  { S(-40,-35), S(-25,-12), S(  2,  7), S(  4, 19), S( 14, 37), S( 24, 55),
    S( 25, 62), S( 40, 76), S( 43, 79), S( 47, 87), S( 54, 94), S( 56,102),
    S( 60,111), S( 70,116), S( 72,118), S( 73,122), S( 75,128), S( 77,130),
    S( 85,133), S( 94,136), S( 99,140), S(108,157), S(112,158), S(113,161),
    S(118,174), S(119,177), S(123,191), S(128,199) },
};

// A knight or bishop with few squares is worth much less where pieces drop in.
constexpr MobilityRows CRAZYHOUSE_MINORS = {
  { S(-115,-112), S(-94,-51), S(-90,-24), S(-38, -5), S(  6,  5), S( 15, 11),
    S( 22, 26), S( 30, 28), S( 36, 29) },
  { S(-150,-63), S(-91,-41), S( 16, -8), S( 26, 12), S( 37, 22), S( 51, 42),
    S( 54, 54), S( 63, 58), S( 65, 63), S( 71, 70), S( 79, 74), S( 81, 86),
    S( 92, 90), S( 97, 94) },
  {},
  {},
};

// These rows do not climb steadily: a knight with three squares gets S(19, 7), one with four
// S(-53, 71). Nothing may assume that more reach scores higher. The empty rook and queen rows are
// never read, as withMinorsOf takes those from the other table.
constexpr MobilityRows HORDE_MINORS = {
  { S(-126,-90), S( -7,-22), S(-46,-25), S( 19,  7), S(-53, 71), S( 31, -1),
    S( -6, 51), S(-12, 47), S( -9,-56) },
  { S(-46, -2), S( 30, 66), S( 18,-27), S( 86, 21), S( 65, 11), S(147, 45),
    S( 98, 38), S( 95, 52), S(122, 45), S( 95, 33), S( 89,103), S( 85, -9),
    S(105, 70), S(131, 82) },
  {},
  {},
};

// All four kinds have their own rows here, so this table goes in without doubling or mixing.
constexpr MobilityRows THREE_CHECK_MOBILITY = {
  { S(-74,-76), S(-55,-54), S( -9,-26), S( -2,-10), S(  6,  5), S( 15, 11),
    S( 22, 26), S( 31, 27), S( 37, 29) },
  { S(-49,-56), S(-23,-18), S( 15, -2), S( 25, 12), S( 36, 22), S( 50, 42),
    S( 53, 54), S( 64, 57), S( 67, 63), S( 71, 68), S( 84, 76), S( 79, 87),
    S( 95, 91), S( 98, 93) },
  { S(-57,-76), S(-25,-18), S(-11, 25), S( -5, 53), S( -4, 70), S( -1, 78),
    S(  8,111), S( 14,116), S( 22,125), S( 24,148), S( 31,159), S( 31,173),
    S( 44,163), S( 50,162), S( 56,168) },
  { S(-42,-35), S(-25,-12), S(  2,  7), S(  4, 19), S( 14, 37), S( 24, 53),
    S( 26, 63), S( 39, 80), S( 42, 77), S( 48, 88), S( 53, 96), S( 57, 96),
    S( 61,108), S( 71,116), S( 70,116), S( 74,125), S( 75,133), S( 78,133),
    S( 85,137), S( 97,135), S(103,141), S(107,165), S(109,153), S(115,162),
    S(119,164), S(121,184), S(121,192), S(131,203) },
};

// clang-format on

// Every entry with both halves doubled: giveaway and the race move pieces
// for their own sake, so reach counts twice as much.
constexpr MobilityRows doubled(const MobilityRows& rows) {
  MobilityRows result = {};
  // A Score packs both halves into one value, so each half is taken out, doubled and packed again.
  // A knight with no squares goes from S(-75, -76) to S(-150, -152).
  for (int i = 0; i < 9; ++i) result.knight[i] = S(2 * mgPart(rows.knight[i]), 2 * egPart(rows.knight[i]));
  for (int i = 0; i < 14; ++i) result.bishop[i] = S(2 * mgPart(rows.bishop[i]), 2 * egPart(rows.bishop[i]));
  for (int i = 0; i < 15; ++i) result.rook[i] = S(2 * mgPart(rows.rook[i]), 2 * egPart(rows.rook[i]));
  for (int i = 0; i < 28; ++i) result.queen[i] = S(2 * mgPart(rows.queen[i]), 2 * egPart(rows.queen[i]));
  return result;
}

// The minor-piece rows of one table with the rook and queen rows of another.
constexpr MobilityRows withMinorsOf(const MobilityRows& minors, const MobilityRows& majors) {
  // Starting from a copy of majors brings the rook and queen rows along; the loops then overwrite
  // only the knight and bishop rows.
  MobilityRows result = majors;
  for (int i = 0; i < 9; ++i) result.knight[i] = minors.knight[i];
  for (int i = 0; i < 14; ++i) result.bishop[i] = minors.bishop[i];
  return result;
}

// The middle index is the piece kind itself, so a lookup needs no translation, at the price of
// unused rows for the other kinds.
struct MobilityTables {
  Score entry[MAIN_VARIANT_COUNT][8][MOBILITY_SLOTS];
};

constexpr MobilityTables buildMobilityTables() {
  // A new main rule set needs an entry here, since the loop below reads rows for every index under
  // MAIN_VARIANT_COUNT.
  const PerRuleSet<MobilityRows> byVariant = perRuleSet<MobilityRows>({
      {CHESS, CHESS_MOBILITY},
      {GIVEAWAY, doubled(SHARED_MOBILITY)},
      {ATOMIC, SHARED_MOBILITY},
      {CRAZYHOUSE, withMinorsOf(CRAZYHOUSE_MINORS, SHARED_MOBILITY)},
      {HORDE, withMinorsOf(HORDE_MINORS, SHARED_MOBILITY)},
      {KING_OF_THE_HILL, SHARED_MOBILITY},
      {LOSERS, SHARED_MOBILITY},
      {RACING_KINGS, doubled(SHARED_MOBILITY)},
      {THREE_CHECK, THREE_CHECK_MOBILITY},
  });
  // Zeroing first matters: kinds without mobility and the slots past the end of a shorter row are
  // never written below.
  MobilityTables tables = {};
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v) {
    const MobilityRows& rows = byVariant[v];
    // The loop bounds must match the array sizes in MobilityRows. In crazyhouse, for example, a
    // bishop with no squares ends up as S(-150, -63), while a rook with none keeps the shared
    // S(-56, -78).
    for (int i = 0; i < 9; ++i) tables.entry[v][KNIGHT][i] = rows.knight[i];
    for (int i = 0; i < 14; ++i) tables.entry[v][BISHOP][i] = rows.bishop[i];
    for (int i = 0; i < 15; ++i) tables.entry[v][ROOK][i] = rows.rook[i];
    for (int i = 0; i < 28; ++i) tables.entry[v][QUEEN][i] = rows.queen[i];
  }
  return tables;
}

constexpr MobilityTables MOBILITY_TABLES = buildMobilityTables();

}  // namespace

// Binds to the array without copying it. The three dimensions must agree with the extern
// declaration in the header.
const Score (&MobilityTable)[MAIN_VARIANT_COUNT][8][MOBILITY_SLOTS] = MOBILITY_TABLES.entry;

}  // namespace tarvolen
