// Material analysis: the game phase, the endgame rules chosen by material
// key or by piece counts, the default scale factors of drawish material and
// the quadratic imbalance of every rule set, pieces in hand included.
#include "eval/material.h"

#include <algorithm>

#include "board/per_rule_set.h"
#include "endgame/endgame.h"
#include "eval/eval_caches.h"
#include "position/placement.h"

namespace tarvolen {

namespace {

// Non-pawn material is counted in standard-chess middlegame worths.
constexpr Value KNIGHT_MATERIAL = heavyWorthOfKind(KNIGHT);
constexpr Value BISHOP_MATERIAL = heavyWorthOfKind(BISHOP);
constexpr Value ROOK_MATERIAL = heavyWorthOfKind(ROOK);
constexpr Value QUEEN_MATERIAL = heavyWorthOfKind(QUEEN);

// A bare king is mated by a rook; in atomic a lone king survives next to the
// attacker's king, so a rook and a knight are needed before the rule answers.
constexpr Value LONE_KING_MATE_MATERIAL = ROOK_MATERIAL;
constexpr Value ATOMIC_LONE_KING_MATERIAL = ROOK_MATERIAL + KNIGHT_MATERIAL;
constexpr Value ATOMIC_DRAWN_MATERIAL = ROOK_MATERIAL;

// Pawnless side at most a minor ahead: hardly any winning chances against a
// minor piece or less, a few more against heavier material.
constexpr int PAWNLESS_SCALE_AGAINST_MINOR = 4;
constexpr int PAWNLESS_SCALE_AGAINST_MORE = 14;

// Horde: the phase follows the number of pawns left to the side without a king.
constexpr int HORDE_START_PAWNS = 36;

// One cell of a lower-triangular imbalance table: the weight of the row's
// count times our count of the column's kind (own) and times the opponent's
// count of it (opposing).
struct Weight {
  int own, opposing;
};

// Rows and columns 0 = bishop pair, then pawn .. king in PieceType order.
constexpr int BISHOP_PAIR = 0;
using ImbalanceTable = Weight[7][7];
// Rows and columns 0 = empty hand, then pawn .. queen in hand.
constexpr int EMPTY_HAND = 0;
using HandImbalanceTable = Weight[6][6];

// clang-format off

// Indexed by min(own pawn count, 8).
constexpr int PAWN_COUNT_BONUS[9] = {24, -32, 107, -51, 117, -9, -126, -21, 31};

constexpr ImbalanceTable CHESS_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen
  { {1667,   0} },                                                                   // bishop pair
  { {  40,  36}, {   0,   0} },                                                      // pawn
  { {  32,   9}, { 255,  63}, {  -3,   0} },                                         // knight
  { {   0,  59}, { 104,  65}, {   4,  42}, {   0,   0} },                            // bishop
  { { -26,  46}, {  -2,  39}, {  47,  24}, { 105, -24}, {-149,   0} },               // rook
  { {-185, 101}, {  24, 100}, { 122, -37}, { 137, 141}, {-134, 268}, {   0,   0} },  // queen
};

// The chess table with a small reward for each pair of own pawns: drops and
// checks make pawn mass worth a little more (crazyhouse, kingofthehill, threecheck).
constexpr ImbalanceTable CHESS_IMBALANCE_PAWN_PAIRS = {
  //   pair         pawn         knight       bishop       rook         queen
  { {1667,   0} },                                                                   // bishop pair
  { {  40,  36}, {   2,   0} },                                                      // pawn
  { {  32,   9}, { 255,  63}, {  -3,   0} },                                         // knight
  { {   0,  59}, { 104,  65}, {   4,  42}, {   0,   0} },                            // bishop
  { { -26,  46}, {  -2,  39}, {  47,  24}, { 105, -24}, {-149,   0} },               // rook
  { {-185, 101}, {  24, 100}, { 122, -37}, { 137, 141}, {-134, 268}, {   0,   0} },  // queen
};

// Racing kings has no pawns: the chess table with every pawn weight removed.
constexpr ImbalanceTable RACING_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen
  { {1667,   0} },                                                                   // bishop pair
  { {   0,   0}, {   0,   0} },                                                      // pawn
  { {  32,   9}, {   0,   0}, {  -3,   0} },                                         // knight
  { {   0,  59}, {   0,   0}, {   4,  42}, {   0,   0} },                            // bishop
  { { -26,  46}, {   0,   0}, {  47,  24}, { 105, -24}, {-149,   0} },               // rook
  { {-185, 101}, {   0,   0}, { 122, -37}, { 137, 141}, {-134, 268}, {   0,   0} },  // queen
};

constexpr ImbalanceTable ATOMIC_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen
  { {1667,   0} },                                                                   // bishop pair
  { {  37,  57}, { -18,   0} },                                                      // pawn
  { {  38,  16}, { 261,  47}, { -10,   0} },                                         // knight
  { {   0,  65}, {  91,  62}, {  -2,  29}, {   0,   0} },                            // bishop
  { { -19,  31}, { -18,  54}, {  28,  17}, {  90, -18}, {-149,   0} },               // rook
  { {-175, 105}, {  18,  97}, { 109, -34}, { 149, 151}, {-124, 278}, {   0,   0} },  // queen
};

constexpr ImbalanceTable LOSERS_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen
  { {1634,   0} },                                                                   // bishop pair
  { {  24,-132}, { 156,   0} },                                                      // pawn
  { {  90,  -5}, { 243, 185}, { 133,   0} },                                         // knight
  { {   0,  59}, { 120, 440}, {  66,-106}, {   0,   0} },                            // bishop
  { {  11, 277}, {  -2,  30}, {  41,   5}, {  15,  27}, {-166,   0} },               // rook
  { {-251, 217}, { 258, 357}, {  86,   5}, { 141,  51}, {-205, 254}, {  43,   0} },  // queen
};

// Kings are ordinary pieces in giveaway, so they have a row of their own.
constexpr ImbalanceTable GIVEAWAY_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen        king
  { {-129,   0} },                                                                                // bishop pair
  { {-205,  55}, {  49,   0} },                                                                   // pawn
  { { -81,  23}, { 436,  27}, { -81,   0} },                                                      // knight
  { {   0, -37}, {-204,-248}, {-328, -18}, {   0,   0} },                                         // bishop
  { {-197,-109}, {-436,-628}, { -12,-145}, {-183, 102}, {  92,   0} },                            // rook
  { { 197,-156}, {  40,-133}, { 133, 134}, {-179,  78}, {  93,  48}, { -66,   0} },               // queen
  { {   1,  22}, { -48, 155}, {  98,  84}, {  36,  49}, {  82, -49}, { 165,-104}, {-168,   0} },  // king
};

// Only the side with a king counts the horde's material against itself.
constexpr ImbalanceTable HORDE_IMBALANCE = {
  //   pair         pawn         knight       bishop       rook         queen        king
  { {  13,   0} },                                                                                // bishop pair
  { {  -2,   0}, {   0,   0} },                                                                   // pawn
  { { -65,   0}, {  66,   0}, {  15,   0} },                                                      // knight
  { {   0,   0}, {  81,   0}, {  -2,   0}, {   0,   0} },                                         // bishop
  { {  26,   0}, {  21,   0}, { -38,   0}, {  80,   0}, { -70,   0} },                            // rook
  { {  24,   0}, { -27,   0}, {  75,   0}, {  32,   0}, {   2,   0}, { -70,   0} },               // queen
  { {   0,   0}, {   0,-557}, {   0,-711}, {   0, -86}, {   0,-386}, {   0,-655}, {   0,   0} },  // king
};

// Pieces in hand, for every rule set (only the crazyhouse family has any).
constexpr HandImbalanceTable HAND_IMBALANCE = {
  //   empty        pawn         knight       bishop       rook         queen
  { { -88,   0} },                                                                   // empty hand
  { {   0,  -6}, { -44,   0} },                                                      // pawn
  { {   0,   7}, {  33,  13}, {  21,   0} },                                         // knight
  { {   0, -19}, { -52,  34}, { -16, -17}, {  -6,   0} },                            // bishop
  { {   0, -37}, {  14,  -8}, {  44,  -7}, { -54,   7}, {  19,   0} },               // rook
  { {   0,   1}, {  -5,  16}, {   5, -25}, { -19,  32}, {   2,  -3}, { -29,   0} },  // queen
};

// clang-format on

struct MaterialTerms {
  const ImbalanceTable* imbalance;
  int lastRow;  // QUEEN, or KING where the king row takes part
  Value midgameLimit, endgameLimit;
};

constexpr PerRuleSet<MaterialTerms> TERMS = perRuleSet<MaterialTerms>({
    {CHESS,            {&CHESS_IMBALANCE, QUEEN, 15258, 3915}},
    {GIVEAWAY,         {&GIVEAWAY_IMBALANCE, KING, 15258, 3915}},
    {ATOMIC,           {&ATOMIC_IMBALANCE, QUEEN, 15258, 3915}},
    {CRAZYHOUSE,       {&CHESS_IMBALANCE_PAWN_PAIRS, QUEEN, 15258, 3915}},
    {HORDE,            {&HORDE_IMBALANCE, KING, 15258, 3915}},
    {KING_OF_THE_HILL, {&CHESS_IMBALANCE_PAWN_PAIRS, QUEEN, 15258, 3915}},
    {LOSERS,           {&LOSERS_IMBALANCE, QUEEN, 15258, 3915}},
    {RACING_KINGS,     {&RACING_IMBALANCE, QUEEN, 15258, 3915}},
    {THREE_CHECK,      {&CHESS_IMBALANCE_PAWN_PAIRS, QUEEN, 15258, 3915}},
});

// Sum over the rows held (count n != 0) of n times the row's weighted counts.
template <int N>
int polynomialOf(const int own[N], const int opposing[N], const Weight (&table)[N][N], int lastRow) {
  int bonus = 0;
  for (int row = 0; row <= lastRow; ++row) {
    if (!own[row]) continue;
    int weighted = 0;
    for (int col = 0; col <= row; ++col)
      weighted += table[row][col].own * own[col] + table[row][col].opposing * opposing[col];
    bonus += own[row] * weighted;
  }
  return bonus;
}

uint64_t handSignatureOf(const Board& board) {
  if (!board.rules().drops) return 0;
  uint64_t signature = 0;
  for (Piece p : ALL_PIECES)
    if (kindOf(p) != KING) signature = (signature << 5) | uint64_t(board.pocket[p]);
  return signature;
}

int gamePhaseOf(const Board& board) {
  if (board.rules().pawnHorde) {
    const Color horde = board.pieceTally[WHITE_KING] == 0 ? WHITE : BLACK;
    return board.pieceTally[makePiece(horde, PAWN)] * MIDGAME_PHASE / HORDE_START_PAWNS;
  }
  const MaterialTerms& terms = TERMS[board.variant()];
  const Value* heavy = board.undoTop->heavyMaterial;
  const Value npm = std::clamp(heavy[WHITE] + heavy[BLACK], terms.endgameLimit, terms.midgameLimit);
  return (npm - terms.endgameLimit) * MIDGAME_PHASE / (terms.midgameLimit - terms.endgameLimit);
}

// Generic scaling rules and default scale factors of the standard game.
void chooseChessScaling(const Board& board, MaterialRecord& entry) {
  const Value* npm = board.undoTop->heavyMaterial;
  const int pawns[2] = {board.pieceTally[WHITE_PAWN], board.pieceTally[BLACK_PAWN]};

  for (Color us : {WHITE, BLACK}) {
    const Color them = ~us;
    if (npm[us] == BISHOP_MATERIAL && board.pieceTally[makePiece(us, BISHOP)] == 1 && pawns[us] >= 1)
      entry.scaleRules[us] = &bishopWrongPawnsScale(us);
    else if (pawns[us] == 0 && npm[us] == QUEEN_MATERIAL && board.pieceTally[makePiece(us, QUEEN)] == 1 &&
             board.pieceTally[makePiece(them, ROOK)] == 1 && pawns[them] >= 1)
      entry.scaleRules[us] = &queenVsRookFortressScale(us);
  }

  if (npm[WHITE] + npm[BLACK] == 0 && pawns[WHITE] + pawns[BLACK] > 0) {
    if (pawns[BLACK] == 0) {
      entry.scaleRules[WHITE] = &pawnsOnlyScale(WHITE);
    } else if (pawns[WHITE] == 0) {
      entry.scaleRules[BLACK] = &pawnsOnlyScale(BLACK);
    } else if (pawns[WHITE] == 1 && pawns[BLACK] == 1) {
      entry.scaleRules[WHITE] = &pawnVsPawnScale(WHITE);
      entry.scaleRules[BLACK] = &pawnVsPawnScale(BLACK);
    }
  }

  // A side at most a bishop ahead in pieces, with no pawn or one pawn, has
  // few winning chances.
  for (Color us : {WHITE, BLACK}) {
    const Color them = ~us;
    if (npm[us] - npm[them] > BISHOP_MATERIAL) continue;
    if (pawns[us] == 0)
      entry.scaleFactors[us] = npm[us] < ROOK_MATERIAL       ? DRAW_SCALE
                               : npm[them] <= BISHOP_MATERIAL ? PAWNLESS_SCALE_AGAINST_MINOR
                                                              : PAWNLESS_SCALE_AGAINST_MORE;
    else if (pawns[us] == 1)
      entry.scaleFactors[us] = ONE_PAWN_SCALE;
  }
}

// The rule for a lone king facing enough material to be beaten, where the
// rule set knows one: chess mates it, atomic blows it up.
const EndgameRule* loneKingRuleOf(const Board& board) {
  const Value* npm = board.undoTop->heavyMaterial;
  for (Color strong : {WHITE, BLACK}) {
    if (board.pieceTally[~strong * 8] > 1) continue;
    if (board.rules().chessEndgames()) {
      if (npm[strong] >= LONE_KING_MATE_MATERIAL) return &loneKingMateRule(strong);
    } else if (board.rules().explosions) {
      if (npm[strong] >= ATOMIC_LONE_KING_MATERIAL) return &atomicLoneKingRule(strong);
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

// The scaling that no endgame rule of the registry has claimed: chess's
// generic rules, atomic's drawn pawnless material, nothing elsewhere.
void chooseGenericScaling(const Board& board, MaterialRecord& entry) {
  const Value* npm = board.undoTop->heavyMaterial;
  if (board.rules().chessEndgames()) {
    chooseChessScaling(board, entry);
  } else if (board.rules().explosions) {
    const bool noPawns = board.pieceTally[WHITE_PAWN] + board.pieceTally[BLACK_PAWN] == 0;
    if (noPawns && npm[WHITE] + npm[BLACK] <= ATOMIC_DRAWN_MATERIAL)
      entry.scaleFactors[WHITE] = entry.scaleFactors[BLACK] = DRAW_SCALE;
  }
}

// Everything but the key and the hand signature.
void analyseMaterial(const Board& board, HashKey key, const EndgameRegistry& registry,
                     MaterialRecord& entry) {
  entry.valueRule = nullptr;
  entry.scaleRules[WHITE] = entry.scaleRules[BLACK] = nullptr;
  entry.imbalance = 0;
  entry.scaleFactors[WHITE] = entry.scaleFactors[BLACK] = FULL_SCALE;
  entry.gamePhase = gamePhaseOf(board);

  entry.valueRule = registry.findValueRule(key);
  if (entry.valueRule) return;

  if ((entry.valueRule = loneKingRuleOf(board))) return;

  if (const EndgameRule* rule = registry.findScaleRule(key)) {
    entry.scaleRules[rule->strongSide()] = rule;
    return;
  }

  chooseGenericScaling(board, entry);

  entry.imbalance = int16_t(computeImbalance(board));
}

}  // namespace

MaterialCache::MaterialCache() : entries(MATERIAL_CACHE_SIZE) {
  for (int slot = 0; slot < MATERIAL_CACHE_SIZE; ++slot) entries[slot].key = HashKey(slot ^ 1);
}

int computeImbalance(const Board& board) {
  const MaterialTerms& terms = TERMS[board.variant()];
  int counts[2][7], hands[2][6];
  for (Color c : {WHITE, BLACK}) {
    counts[c][BISHOP_PAIR] = board.pieceTally[makePiece(c, BISHOP)] > 1;
    for (int kind = PAWN; kind <= KING; ++kind) counts[c][kind] = board.pieceTally[makePiece(c, kind)];
    hands[c][EMPTY_HAND] = board.pocket[c * 8] == 0;
    for (int kind = PAWN; kind <= QUEEN; ++kind) hands[c][kind] = board.pocket[makePiece(c, kind)];
  }

  int bonus[2];
  for (Color c : {WHITE, BLACK}) {
    bonus[c] = PAWN_COUNT_BONUS[std::min(counts[c][PAWN], 8)] +
               polynomialOf<7>(counts[c], counts[~c], *terms.imbalance, terms.lastRow);
    // Elsewhere both hands are empty and the two empty-hand terms cancel.
    if (board.rules().drops)
      bonus[c] += polynomialOf<6>(hands[c], hands[~c], HAND_IMBALANCE, QUEEN);
  }
  return (bonus[WHITE] - bonus[BLACK]) / 16;
}

MaterialRecord* probeMaterial(const Board& board, EvalCaches& caches) {
  const HashKey key = board.undoTop->materialHash;
  MaterialRecord& entry = caches.material.slotOf(key);
  const uint64_t hand = handSignatureOf(board);
  if (entry.key == key && entry.handSignature == hand) return &entry;

  analyseMaterial(board, key, caches.endgames, entry);
  entry.handSignature = hand;
  entry.key = key;
  return &entry;
}

}  // namespace tarvolen
