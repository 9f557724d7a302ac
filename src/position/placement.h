// Piece worths and square bonuses of every main rule set, folded at start-up
// into one placement table per rule set. The Board keeps the sum of the
// placement entries of all its pieces (and, in crazyhouse, of the pieces in
// hand) as one incrementally updated Score; the evaluation starts from it.
// The worths are constant; the placement table is filled once by
// initPlacementTables() and read-only afterwards. Move making keeps the sum,
// so the tables live with the position; the evaluation reads them from here.
#pragma once

#include "board/per_rule_set.h"
#include "board/types.h"

namespace tarvolen {

constexpr int HAND_SLOT = 64;
enum GamePhase : int { MIDDLEGAME = 0, ENDGAME = 1 };

// The worth of each piece kind of a white piece, [main rule set][phase][piece type].
// Every other worth and threshold in the engine is read from here.
// clang-format off
using WorthRow = Value[2][8];
inline constexpr PerRuleSet<WorthRow> PieceWorth = perRuleSet<WorthRow>({
  //                      -  pawn  knight bishop  rook  queen  king
  {CHESS,            { { 0,  188,  753,  814, 1285, 2513,    0 },
                       { 0,  248,  832,  890, 1371, 2648,    0 } }},
  {GIVEAWAY,         { { 0, -128, -161, -351, -541, -121,  -23 },
                       { 0, -160,  193,  118,   58, -224,  231 } }},
  {ATOMIC,           { { 0,  300,  474,  652,  899, 1918,    0 },
                       { 0,  437,  755,  762, 1199, 2621,    0 } }},
  {CRAZYHOUSE,       { { 0,  157,  435,  493,  648,  866,    0 },
                       { 0,  246,  621,  611,  783, 1247,    0 } }},
  {HORDE,            { { 0,  317,  885,  745, 1060, 3107, 2296 },
                       { 0,  316,  985,  964, 1187, 3266,  995 } }},
  {KING_OF_THE_HILL, { { 0,  178,  734,  859, 1159, 2396,    0 },
                       { 0,  252,  818,  883, 1289, 2610,    0 } }},
  {LOSERS,           { { 0,  -41,  -22, -219, -457, -122,    0 },
                       { 0,  -23,  329,  231,   77, -213,    0 } }},
  {RACING_KINGS,     { { 0,    0,  789, 1053, 1300, 1848,    0 },
                       { 0,    0,  887, 1115, 1824, 2141,    0 } }},
  {THREE_CHECK,      { { 0,  153,  638,  690, 1121, 2214,    0 },
                       { 0,  220,  811,  849, 1438, 2342,    0 } }},
});
// clang-format on

// The unit of the centipawns the protocols print: the endgame pawn of chess.
inline constexpr Value PAWN_UNIT = PieceWorth[CHESS][ENDGAME][PAWN];

// The same worths by piece code, [main rule set][phase][piece code]: a black
// piece is worth what the white piece of its kind is worth (sign unchanged);
// codes 0, 7, 8 and 15 are worth nothing.
struct MaterialWorthTable {
  Value entry[MAIN_VARIANT_COUNT][2][16];
};
constexpr MaterialWorthTable buildMaterialWorth() {
  MaterialWorthTable table{};
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int phase = MIDDLEGAME; phase <= ENDGAME; ++phase)
      for (int kind = PAWN; kind <= KING; ++kind)
        table.entry[v][phase][makePiece(WHITE, kind)] = table.entry[v][phase][makePiece(BLACK, kind)] =
            PieceWorth[v][phase][kind];
  return table;
}
inline constexpr MaterialWorthTable MATERIAL_WORTH = buildMaterialWorth();
inline constexpr const Value (&MaterialWorth)[MAIN_VARIANT_COUNT][2][16] = MATERIAL_WORTH.entry;

// Standard-chess middlegame worth of a non-pawn piece kind (0 for pawns and
// kings): the unit of heavyMaterial, and of the thresholds read against it,
// in every rule set.
constexpr Value heavyWorthOfKind(int kind) {
  return kind == PAWN || kind == KING ? 0 : PieceWorth[CHESS][MIDDLEGAME][kind];
}
constexpr Value heavyWorthOf(int piece) { return heavyWorthOfKind(kindOf(piece)); }

// [main rule set][piece type][rank seen from White][file index a/h, b/g, c/f, d/e].
// Slots 0 and 7 are zero; the tables are symmetric about the d/e centre line.
// A reference to a table built at compile time, because several rule sets
// share one drawn square table and the drawings are written rank 8 first.
extern const Score (&PlacementBonus)[MAIN_VARIANT_COUNT][8][8][4];
// The main rule sets (bit v for rule set v) whose square table for the piece
// kind (pawn .. king) is the drawing that this main rule set uses, itself
// included: several rule sets share one drawing.
uint32_t squareTableSharers(int ruleSet, int kind);
extern const Score HandPlacementBonus[8];
// [main rule set][piece code][square or HAND_SLOT].
extern Score PlacementTable[MAIN_VARIANT_COUNT][16][65];

void initPlacementTables();

inline Score placementOf(int variant, int piece, int slot) {
  return PlacementTable[variant][piece][slot];
}

}  // namespace tarvolen
