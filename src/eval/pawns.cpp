// Pawn structure: the per-colour pawn terms, the sets the rest of the
// evaluation reads, the connected-pawn table built at start-up, and the king
// shelter and pawn storm of every rule set.
#include "eval/pawns.h"

#include <algorithm>
#include <cassert>

#include "board/bitboard.h"
#include "board/per_rule_set.h"
#include "eval/eval_caches.h"

namespace tarvolen {

Score ConnectedBonus[MAIN_VARIANT_COUNT][2][2][2][8];

namespace {

constexpr Score S(int mg, int eg) { return makeScore(mg, eg); }

struct PawnPenalties {
  Score isolated[2];  // [opposed]
  Score backward[2];  // [opposed]
  Score unsupported;
  Score doubled;
};

// Seeds of the connected bonus by relative rank 1..8.
using ConnectedSeeds = int[8];

// Shelter gaps by [d][relative rank of our rearmost pawn on the file, 0 = none],
// where d = min(file, 7 - file); a shelter pawn on the seventh rank is no shelter.
using ShelterTable = Value[4][8];
// Storm threats by [kind][d][relative rank of their pawn nearest us, 0 = none];
// pawns on ranks 6 to 8 seen from us no longer storm.
using StormTable = Value[4][4][8];

// clang-format off

constexpr PawnPenalties CHESS_PENALTIES = {
  // isolated: free, opposed    backward: free, opposed    unsupported   doubled
  { S( 45, 40), S( 30, 27) }, { S( 56, 33), S( 41, 19) }, S( 17,  8),   S( 18, 38),
};
// Giveaway and losers: a weak pawn is a target the opponent must take, which
// is why an unsupported pawn is welcome.
constexpr PawnPenalties GIVEAWAY_PENALTIES = {
  { S( 50, 80), S( 54, 69) }, { S( 64, 25), S( 26, 50) }, S(-45,-48),   S(  4, 51),
};
constexpr PawnPenalties ATOMIC_PENALTIES = {
  { S( 27, 28), S( 24, 14) }, { S( 48, 21), S( 35, 15) }, S( 39,  0),   S(  0,  0),
};
constexpr PawnPenalties HORDE_PENALTIES = {
  { S( 60, 44), S( 18, 38) }, { S( 48, 26), S( 80, 15) }, S( 47, 50),   S( 10, 78),
};
// Racing kings has no pawns.
constexpr PawnPenalties NO_PENALTIES = {};

constexpr PerRuleSet<const PawnPenalties*> PENALTIES_OF = perRuleSet<const PawnPenalties*>({
    {CHESS,            &CHESS_PENALTIES},
    {GIVEAWAY,         &GIVEAWAY_PENALTIES},
    {ATOMIC,           &ATOMIC_PENALTIES},
    {CRAZYHOUSE,       &CHESS_PENALTIES},
    {HORDE,            &HORDE_PENALTIES},
    {KING_OF_THE_HILL, &CHESS_PENALTIES},
    {LOSERS,           &GIVEAWAY_PENALTIES},
    {RACING_KINGS,     &NO_PENALTIES},
    {THREE_CHECK,      &CHESS_PENALTIES},
});

//                                      1    2    3    4    5    6    7    8
constexpr ConnectedSeeds CHESS_SEEDS  = { 0,   8,  19,  13,  71,  94, 169, 324 };
constexpr ConnectedSeeds ATOMIC_SEEDS = { 0,  18,  11,  14,  82, 109, 170, 315 };
constexpr ConnectedSeeds HORDE_SEEDS  = {36,  28,   3,   1, 115, 107, 321, 332 };
constexpr ConnectedSeeds NO_SEEDS     = {};

constexpr PerRuleSet<const ConnectedSeeds*> SEEDS_OF = perRuleSet<const ConnectedSeeds*>({
    {CHESS,            &CHESS_SEEDS},
    {GIVEAWAY,         &CHESS_SEEDS},
    {ATOMIC,           &ATOMIC_SEEDS},
    {CRAZYHOUSE,       &CHESS_SEEDS},
    {HORDE,            &HORDE_SEEDS},
    {KING_OF_THE_HILL, &CHESS_SEEDS},
    {LOSERS,           &CHESS_SEEDS},
    {RACING_KINGS,     &NO_SEEDS},
    {THREE_CHECK,      &CHESS_SEEDS},
});

// By relative rank 1..8, every rule set.
constexpr Score LEVER_BONUS[8] = {
  S(  0,  0), S(  0,  0), S(  0,  0), S(  0,  0), S( 17, 16), S( 33, 32), S(  0,  0), S(  0,  0),
};

// Horde: a file crowded with pawns that neighbouring files cannot support.
constexpr Score HORDE_FILE_PENALTY = S(30, 30);

// -------------------------------------------------------------- shelter gaps

constexpr ShelterTable CHESS_SHELTER = {
  //  none   2    3    4    5    6    7    8
  {  100,  20,  10,  46,  82,  86,  98,   0 },  // a, h
  {  116,   4,  28,  87,  94, 108, 104,   0 },  // b, g
  {  109,   1,  59,  87,  62,  91, 116,   0 },  // c, f
  {   75,  12,  43,  59,  90,  84, 112,   0 },  // d, e
};

// clang-format on

// v × num / den rounded to the nearest whole number, halves away from zero.
constexpr Value scaledRounded(Value v, int num, int den) {
  const int twice = 2 * v * num;
  return twice >= 0 ? (twice + den) / (2 * den) : -((den - twice) / (2 * den));
}

constexpr int absoluteSum(const Value (&row)[8]) {
  int sum = 0;
  for (Value v : row) sum += v < 0 ? -v : v;
  return sum;
}

struct ShelterRows {
  ShelterTable rows;
};
struct StormRows {
  StormTable rows;
};

// Atomic, crazyhouse and threecheck have an edge row (d = 0) of their own;
// their rows for d = 1..3 are the chess rows scaled by the ratio of the sum
// of their edge row to that of the chess edge row.
constexpr ShelterRows scaledShelter(const Value (&edgeRow)[8]) {
  ShelterRows table{};
  const int num = absoluteSum(edgeRow), den = absoluteSum(CHESS_SHELTER[0]);
  for (int rank = 0; rank < 8; ++rank) table.rows[0][rank] = edgeRow[rank];
  for (int d = 1; d < 4; ++d)
    for (int rank = 0; rank < 8; ++rank)
      table.rows[d][rank] = scaledRounded(CHESS_SHELTER[d][rank], num, den);
  return table;
}

// clang-format off
constexpr Value ATOMIC_SHELTER_EDGE[8]     = {  88,  34,   5,  44,  89,  90,  94,   0 };
// Drops make every hole next to the king far more dangerous.
constexpr Value CRAZYHOUSE_SHELTER_EDGE[8] = { 238,   6,  82, 130, 120, 166, 232,   0 };
constexpr Value THREECHECK_SHELTER_EDGE[8] = { 105,   1,  22,  52,  86,  89,  98,   0 };
// clang-format on

constexpr ShelterRows ATOMIC_SHELTER_ROWS = scaledShelter(ATOMIC_SHELTER_EDGE);
constexpr ShelterRows CRAZYHOUSE_SHELTER_ROWS = scaledShelter(CRAZYHOUSE_SHELTER_EDGE);
constexpr ShelterRows THREECHECK_SHELTER_ROWS = scaledShelter(THREECHECK_SHELTER_EDGE);
constexpr const ShelterTable& ATOMIC_SHELTER = ATOMIC_SHELTER_ROWS.rows;
constexpr const ShelterTable& CRAZYHOUSE_SHELTER = CRAZYHOUSE_SHELTER_ROWS.rows;
constexpr const ShelterTable& THREECHECK_SHELTER = THREECHECK_SHELTER_ROWS.rows;

// clang-format off
// Giveaway kings are ordinary pieces; racing kings has no pawns.
constexpr ShelterTable NO_SHELTER = {};

constexpr PerRuleSet<const ShelterTable*> SHELTER_OF = perRuleSet<const ShelterTable*>({
    {CHESS,            &CHESS_SHELTER},
    {GIVEAWAY,         &NO_SHELTER},
    {ATOMIC,           &ATOMIC_SHELTER},
    {CRAZYHOUSE,       &CRAZYHOUSE_SHELTER},
    {HORDE,            &CHESS_SHELTER},
    {KING_OF_THE_HILL, &CHESS_SHELTER},
    {LOSERS,           &CHESS_SHELTER},
    {RACING_KINGS,     &NO_SHELTER},
    {THREE_CHECK,      &THREECHECK_SHELTER},
});

// -------------------------------------------------------------- pawn storms

constexpr StormTable CHESS_STORM = {
  { //  none   2     3     4     5
    {    0, -290, -274,   57,   41,   0,   0,   0 },  // king blocked: a, h
    {    0,   60,  144,   39,   13,   0,   0,   0 },  //               b, g
    {    0,   65,  141,   41,   34,   0,   0,   0 },  //               c, f
    {    0,   53,  127,   56,   14,   0,   0,   0 },  //               d, e
  }, {
    {    4,   73,  132,   46,   31,   0,   0,   0 },  // unopposed
    {    1,   64,  143,   26,   13,   0,   0,   0 },
    {    1,   47,  110,   44,   24,   0,   0,   0 },
    {    0,   72,  127,   50,   31,   0,   0,   0 },
  }, {
    {    0,    0,   79,   23,    1,   0,   0,   0 },  // pawn blocked
    {    0,    0,  148,   27,    2,   0,   0,   0 },
    {    0,    0,  161,   16,    1,   0,   0,   0 },
    {    0,    0,  171,   22,   15,   0,   0,   0 },
  }, {
    {   22,   45,  104,   62,    6,   0,   0,   0 },  // free
    {   31,   30,   99,   39,   19,   0,   0,   0 },
    {   23,   29,   96,   41,   15,   0,   0,   0 },
    {   21,   23,  116,   41,   15,   0,   0,   0 },
  },
};
// clang-format on

// Atomic, crazyhouse and horde have a king-blocked edge row (d = 0) of their
// own; every other row is the chess row scaled by the ratio of the absolute
// sum of their king-blocked edge row to that of the chess one.
constexpr StormRows scaledStorm(const Value (&kingBlockedEdgeRow)[8]) {
  StormRows table{};
  const int num = absoluteSum(kingBlockedEdgeRow);
  const int den = absoluteSum(CHESS_STORM[STORM_KING_BLOCKED][0]);
  for (int kind = 0; kind < 4; ++kind)
    for (int d = 0; d < 4; ++d)
      for (int rank = 0; rank < 8; ++rank)
        table.rows[kind][d][rank] = kind == STORM_KING_BLOCKED && d == 0
                                        ? kingBlockedEdgeRow[rank]
                                        : scaledRounded(CHESS_STORM[kind][d][rank], num, den);
  return table;
}

// clang-format off
constexpr Value ATOMIC_STORM_EDGE[8]     = { -25, -332, -235,  79,  41,   0,   0,   0 };
constexpr Value CRAZYHOUSE_STORM_EDGE[8] = { -34, -366, -249,  12,  80,   0,   0,   0 };
constexpr Value HORDE_STORM_EDGE[8]      = { -11, -364, -337,  43,  69,   0,   0,   0 };
// clang-format on

constexpr StormRows ATOMIC_STORM_ROWS = scaledStorm(ATOMIC_STORM_EDGE);
constexpr StormRows CRAZYHOUSE_STORM_ROWS = scaledStorm(CRAZYHOUSE_STORM_EDGE);
constexpr StormRows HORDE_STORM_ROWS = scaledStorm(HORDE_STORM_EDGE);
constexpr const StormTable& ATOMIC_STORM = ATOMIC_STORM_ROWS.rows;
constexpr const StormTable& CRAZYHOUSE_STORM = CRAZYHOUSE_STORM_ROWS.rows;
constexpr const StormTable& HORDE_STORM = HORDE_STORM_ROWS.rows;

// clang-format off
constexpr StormTable NO_STORM = {};

constexpr PerRuleSet<const StormTable*> STORM_OF = perRuleSet<const StormTable*>({
    {CHESS,            &CHESS_STORM},
    {GIVEAWAY,         &CHESS_STORM},
    {ATOMIC,           &ATOMIC_STORM},
    {CRAZYHOUSE,       &CRAZYHOUSE_STORM},
    {HORDE,            &HORDE_STORM},
    {KING_OF_THE_HILL, &CHESS_STORM},
    {LOSERS,           &CHESS_STORM},
    {RACING_KINGS,     &NO_STORM},
    {THREE_CHECK,      &CHESS_STORM},
});

// clang-format on

// A king far from all its pawns cannot shelter behind them in the endgame.
constexpr int KING_PAWN_DISTANCE_PENALTY = 16;
// Threecheck: every check already suffered brings the decisive third closer.
constexpr int SUFFERED_CHECK_PENALTY = 2;

// The square of b nearest to Us's home rank.
template <Color Us>
Square nearestToHome(Bitboard b) {
  return Us == WHITE ? lowestSquare(b) : highestSquare(b);
}

// Horde: each file's pawns divided by one more than the product of the pawn
// counts of the two neighbouring files.
Score hordeFileTerm(Bitboard pawns) {
  int count[10] = {};
  for (int f = 0; f < 8; ++f) count[f + 1] = countSquares(pawns & fileSet[f]);
  int mg = 0, eg = 0;
  for (int f = 1; f <= 8; ++f) {
    const int divisor = count[f - 1] * count[f + 1] + 1;
    mg += mgPart(HORDE_FILE_PENALTY) * count[f] / divisor;
    eg += egPart(HORDE_FILE_PENALTY) * count[f] / divisor;
  }
  return S(mg, eg);
}

int kinglessSidesOf(const Board& board) {
  if (!board.rules().pawnHorde) return 0;
  return (board.pieceTally[WHITE_KING] == 0 ? 1 << WHITE : 0) | (board.pieceTally[BLACK_KING] == 0 ? 1 << BLACK : 0);
}

// Fills Us's half of the record and returns Us's pawn terms.
template <Color Us>
Score evaluateSide(const Board& board, PawnRecord& record) {
  constexpr Color Them = ~Us;
  const Variant variant = board.variant();
  const PawnPenalties& penalties = *PENALTIES_OF[variant];
  const Bitboard ourPawns = board.pieces(Us, PAWN);
  const Bitboard theirPawns = board.pieces(Them, PAWN);

  record.passedPawns[Us] = record.pawnAttackSpans[Us] = 0;
  record.semiOpenFiles[Us] = 0xFF;
  record.kingSquares[Us] = NO_SQUARE;
  record.pawnAttacks[Us] = Us == WHITE ? shiftSet<7>(ourPawns) | shiftSet<9>(ourPawns)
                                       : shiftSet<-7>(ourPawns) | shiftSet<-9>(ourPawns);
  record.pawnsOnShade[Us][1] = countSquares(ourPawns & DARK_SQUARES);
  record.pawnsOnShade[Us][0] = countSquares(ourPawns & ~DARK_SQUARES);

  Score score = 0;
  if (record.kinglessSides & (1 << Us)) score -= hordeFileTerm(ourPawns);

  for (Bitboard remaining = ourPawns; remaining;) {
    const Square s = popLowest(remaining);
    const int file = fileOf(s);
    const int rank = relativeRank(Us, s);
    const Bitboard front = shiftUp<Us>(squareBit[s]);

    record.semiOpenFiles[Us] &= ~(1 << file);
    record.pawnAttackSpans[Us] |= attackSpan[Us][s];

    const Bitboard opposed = theirPawns & fileAhead[Us][s];
    const Bitboard stoppers = theirPawns & passedMask[Us][s];
    const Bitboard lever = theirPawns & pawnAttacks(Us, s);
    const Bitboard leverPush = front ? theirPawns & pawnAttacks(Us, lowestSquare(front)) : 0;
    const Bitboard doubled = ourPawns & front;
    const Bitboard neighbours = ourPawns & adjacentFileSet[file];
    const Bitboard phalanx = neighbours & rankSet[rankOf(s)];
    // Only the horde has pawns on its own first rank, and nothing supports them.
    const bool onFirstRank = rank == 0;
    const Bitboard supported = onFirstRank ? 0 : neighbours & shiftUp<Them>(rankSet[rankOf(s)]);

    // Backward: the pawn cannot advance to its neighbours' rank without
    // running into a stopper.
    bool backward = false;
    if (neighbours && !lever && rank < 4) {
      const Bitboard rearRank = rankSet[rankOf(nearestToHome<Us>(neighbours | stoppers))];
      backward = ((rearRank | shiftUp<Us>(rearRank & adjacentFileSet[file])) & stoppers) != 0;
    }

    // Passed, or as good as passed: every stopper can be traded off by a lever.
    if (!(stoppers ^ lever ^ leverPush) && !(ourPawns & fileAhead[Us][s]) &&
        countSquares(supported) >= countSquares(lever) && countSquares(phalanx) >= countSquares(leverPush))
      record.passedPawns[Us] |= squareBit[s];

    if (!neighbours)
      score -= penalties.isolated[opposed != 0];
    else if (backward)
      score -= penalties.backward[opposed != 0];
    else if (!supported)
      score -= penalties.unsupported;

    if ((phalanx | supported) && !onFirstRank)
      score += ConnectedBonus[variant][opposed != 0][phalanx != 0][hasMoreThanOne(supported)][rank];
    if (doubled) score -= penalties.doubled;
    if (lever) score += LEVER_BONUS[rank];
  }
  return score;
}

template <Color Us>
Value shelterStormOf(const Board& board, Square kingSq) {
  constexpr Color Them = ~Us;
  const ShelterTable& gaps = *SHELTER_OF[board.variant()];
  const StormTable& storms = *STORM_OF[board.variant()];
  const Bitboard zone = ranksAhead[Us][rankOf(kingSq)] | rankSet[rankOf(kingSq)];
  const Bitboard ourPawns = board.pieces(Us, PAWN) & zone;
  const Bitboard theirPawns = board.pieces(Them, PAWN) & zone;
  const int kingFile = fileOf(kingSq);
  const int kingRank = relativeRank(Us, kingSq);
  const int centre = std::clamp(kingFile, 1, 6);

  Value safety = SHELTER_BASE;
  for (int file = centre - 1; file <= centre + 1; ++file) {
    const int edgeDistance = std::min(file, 7 - file);
    const Bitboard ours = ourPawns & fileSet[file];
    const Bitboard theirs = theirPawns & fileSet[file];
    const int ourRank = ours ? relativeRank(Us, nearestToHome<Us>(ours)) : 0;
    const int theirRank = theirs ? relativeRank(Us, nearestToHome<Us>(theirs)) : 0;
    const StormKind kind = file == kingFile && theirRank == kingRank + 1 ? STORM_KING_BLOCKED
                           : ourRank == 0                               ? STORM_UNOPPOSED
                           : theirRank == ourRank + 1                   ? STORM_PAWN_BLOCKED
                                                                        : STORM_FREE;
    safety -= gaps[edgeDistance][ourRank] + storms[kind][edgeDistance][theirRank];
  }
  return safety;
}

}  // namespace

PawnCache::PawnCache() : entries(PAWN_CACHE_SIZE) {
  for (int slot = 0; slot < PAWN_CACHE_SIZE; ++slot) entries[slot].key = HashKey(slot ^ 1);
}

void initConnectedBonus() {
  for (int variant = 0; variant < MAIN_VARIANT_COUNT; ++variant) {
    const ConnectedSeeds& seed = *SEEDS_OF[variant];
    for (int opposed = 0; opposed < 2; ++opposed)
      for (int phalanx = 0; phalanx < 2; ++phalanx)
        for (int twoSupporters = 0; twoSupporters < 2; ++twoSupporters) {
          Score* row = ConnectedBonus[variant][opposed][phalanx][twoSupporters];
          row[0] = row[7] = 0;
          for (int rank = 1; rank <= 6; ++rank) {
            int v = seed[rank] + (phalanx ? (seed[rank + 1] - seed[rank]) / 2 : 0);
            v >>= opposed;
            if (twoSupporters) v += v / 2;
            // The endgame half grows from -v/4 on the second rank to v on the seventh.
            row[rank] = S(v, v * (rank - 2) / 4);
          }
        }
  }
}

PawnRecord* probePawns(const Board& board, EvalCaches& caches) {
  const HashKey key = board.undoTop->pawnHash;
  PawnRecord& record = caches.pawns.slotOf(key);
  const int kingless = kinglessSidesOf(board);
  if (record.key == key && record.tableRow == board.variant() && record.kinglessSides == kingless)
    return &record;

  record.tableRow = board.variant();
  record.kinglessSides = kingless;
  record.sideScore[BLACK] = evaluateSide<BLACK>(board, record);
  record.sideScore[WHITE] = evaluateSide<WHITE>(board, record);
  record.pawnScore = record.sideScore[WHITE] - record.sideScore[BLACK];
  record.fileAsymmetry = countSquares(Bitboard(record.semiOpenFiles[WHITE] ^ record.semiOpenFiles[BLACK]));
  record.openFileCount = countSquares(Bitboard(record.semiOpenFiles[WHITE] & record.semiOpenFiles[BLACK]));
  record.key = key;
  return &record;
}

Value shelterStorm(const Board& board, Color us, Square kingSq) {
  return us == WHITE ? shelterStormOf<WHITE>(board, kingSq) : shelterStormOf<BLACK>(board, kingSq);
}

Score kingSafetyOf(const Board& board, PawnRecord& record, Color c, Square kingSq) {
  assert(kingSq != NO_SQUARE);
  const int shortRight = castlingRightOf(c, 0), longRight = castlingRightOf(c, 1);
  const int rights = board.undoTop->castleRights & (shortRight | longRight);
  const int checksSuffered = board.rules().checksCount ? board.undoTop->checksDelivered[~c] : 0;
  if (record.kingSquares[c] == kingSq && record.castlingAtSafety[c] == rights &&
      record.checksAtSafety[c] == checksSuffered)
    return record.kingSafety[c];

  record.kingSquares[c] = kingSq;
  record.castlingAtSafety[c] = rights;
  record.checksAtSafety[c] = checksSuffered;

  int minDistance = 0;
  if (const Bitboard ourPawns = board.pieces(c, PAWN)) {
    minDistance = 1;
    while (!(distanceRing[kingSq][minDistance - 1] & ourPawns)) ++minDistance;
  }

  // A king that may still castle is as safe as the better of its castled squares.
  const Square homeFlip = c == WHITE ? 0 : 56;
  Value bonus = shelterStorm(board, c, kingSq);
  if (rights & shortRight) bonus = std::max(bonus, shelterStorm(board, c, SQ_G1 ^ homeFlip));
  if (rights & longRight) bonus = std::max(bonus, shelterStorm(board, c, SQ_C1 ^ homeFlip));

  record.kingSafety[c] =
      S(bonus, -KING_PAWN_DISTANCE_PENALTY * minDistance - SUFFERED_CHECK_PENALTY * checksSuffered);
  return record.kingSafety[c];
}

}  // namespace tarvolen
