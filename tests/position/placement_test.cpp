/*
 * Checks the piece placement numbers at three levels. The first tests show how PlacementTable is
 * folded together from MaterialWorth and PlacementBonus, with black entries derived from white
 * ones. The next compare bonus tables between rule sets and pin chosen rows to literal values,
 * because relations alone would also hold for wrong numbers. The last ones load positions through
 * Board and read the summed score from the UndoRecord. The tables are global state, so each test
 * calls testing::initTables() before reading them.
 */
#include "position/placement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// Plain integers let the expected tables below be written as literals; they are packed with
// makeScore or compared half by half.
struct Pair {
  int mg, eg;
};

std::string text(Score s) {
  return "(" + std::to_string(mgPart(s)) + ", " + std::to_string(egPart(s)) + ")";
}

// Compares the halves separately, so a failure shows which one is off, while the message prints
// both.
void expectScore(Score actual, int mg, int eg) {
  EXPECT_EQ(mgPart(actual), mg) << "score " << text(actual);
  EXPECT_EQ(egPart(actual), eg) << "score " << text(actual);
}

// Four columns cover a whole rank because files e to h reuse those of d to a. The packed scores
// are compared, so a difference in either half makes the tables unequal.
bool sameTable(int v1, int v2, int pt) {
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f)
      if (PlacementBonus[v1][pt][r][f] != PlacementBonus[v2][pt][r][f]) return false;
  return true;
}

// MaterialWorth keeps the two phases in separate rows; this packs them into one Score so that it
// can be added to a bonus. A black piece gives the same value as its white counterpart, not the
// negated one.
Score worthOf(int v, int piece) {
  return makeScore(MaterialWorth[v][MIDDLEGAME][piece], MaterialWorth[v][ENDGAME][piece]);
}

// ---------------------------------------------------------------- folding

TEST(PlacementFolding, BlackEntriesAreNegatedMirrorsOfWhite) {
  testing::initTables();
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v) {
    // Racing kings mirrors left to right, every other rule set across the middle rank.
    const int mirror = v == RACING_KINGS ? 7 : 56;
    for (int pc = WHITE_PAWN; pc <= WHITE_KING; ++pc) {
      // Xor with 56 flips the rank and xor with 7 flips the file. A black knight on c6 therefore
      // negates a white one on c3, but in racing kings its partner stands on f3. ASSERT ends the
      // test at the first mismatch instead of printing one for each square.
      for (Square s = 0; s < 64; ++s)
        ASSERT_EQ(PlacementTable[v][pc + 8][s ^ mirror], -PlacementTable[v][pc][s])
            << "variant " << v << " piece " << pc << " square " << s;
      // A piece in hand has no square, so only the sign changes and no mirror is applied.
      EXPECT_EQ(PlacementTable[v][pc + 8][HAND_SLOT], -PlacementTable[v][pc][HAND_SLOT]);
    }
  }
}

TEST(PlacementFolding, SquareEntryIsWorthPlusBonusAndFileSymmetric) {
  testing::initTables();
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int pc = WHITE_PAWN; pc <= WHITE_KING; ++pc)
      for (Square s = 0; s < 64; ++s) {
        const int f = fileOf(s);
        // Folds the file onto the four stored columns: file g has index 6 and reads column 7 - 6 =
        // 1, the same as file b.
        const Score bonus = PlacementBonus[v][pc][rankOf(s)][f < 4 ? f : 7 - f];
        ASSERT_EQ(PlacementTable[v][pc][s], worthOf(v, pc) + bonus)
            << "variant " << v << " piece " << pc << " square " << s;
        ASSERT_EQ(PlacementTable[v][pc][s], PlacementTable[v][pc][s ^ 7]);
      }
}

// The minus sign for black enters only in PlacementTable. Worths keep their own sign for both
// colours, so a piece that is a burden, such as the giveaway knight in the middlegame, is negative
// for black too.
TEST(PlacementFolding, BlackWorthsAreCopiedUnchangedInSign) {
  testing::initTables();
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int phase : {MIDDLEGAME, ENDGAME}) {
      for (int pc = WHITE_PAWN; pc <= WHITE_KING; ++pc)
        EXPECT_EQ(MaterialWorth[v][phase][pc + 8], MaterialWorth[v][phase][pc]);
      // White pieces use codes 1 to 6 and black ones 9 to 14, so these four codes belong to no
      // piece.
      for (int unused : {0, 7, 8, 15}) EXPECT_EQ(MaterialWorth[v][phase][unused], 0);
    }
  // The loops above would also pass on a table full of zeros; these literals rule that out.
  EXPECT_EQ(MaterialWorth[GIVEAWAY][MIDDLEGAME][BLACK_KNIGHT], -161);
  EXPECT_EQ(MaterialWorth[HORDE][ENDGAME][BLACK_KING], 995);
}

TEST(PlacementFolding, HandSlotIsWorthPlusHandBonus) {
  testing::initTables();
  // The knight's 491 is its worth of 435 plus the hand bonus 56, and 653 is 621 plus 32.
  expectScore(placementOf(CRAZYHOUSE, WHITE_KNIGHT, HAND_SLOT), 491, 653);
  expectScore(placementOf(CRAZYHOUSE, BLACK_KNIGHT, HAND_SLOT), -491, -653);
  expectScore(placementOf(CRAZYHOUSE, WHITE_PAWN, HAND_SLOT), 157 + 52, 246 + 12);
  expectScore(placementOf(CRAZYHOUSE, WHITE_QUEEN, HAND_SLOT), 866 + 25, 1247 + 10);
  expectScore(placementOf(CRAZYHOUSE, WHITE_KING, HAND_SLOT), 0, 0);
  // The hand bonus is the same for every rule set.
  const Pair handBonus[8] = {{0, 0}, {52, 12}, {56, 32}, {4, 4}, {13, 3}, {25, 10}, {0, 0}, {0, 0}};
  // The piece code indexes handBonus directly; entries 0 and 7 only pad the array to eight.
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int pc = WHITE_PAWN; pc <= WHITE_KING; ++pc)
      EXPECT_EQ(placementOf(v, pc, HAND_SLOT),
                worthOf(v, pc) + makeScore(handBonus[pc].mg, handBonus[pc].eg));
}

// In chess the king's entry is the bare bonus, so its worth must be zero there. Giveaway and horde
// add a real worth on top.
TEST(PlacementFolding, KingWorthCountsOnlyWhereTheKingIsMaterial) {
  testing::initTables();
  for (Square s = 0; s < 64; ++s) {
    const int f = fileOf(s) < 4 ? fileOf(s) : 7 - fileOf(s);
    EXPECT_EQ(placementOf(CHESS, WHITE_KING, s), PlacementBonus[CHESS][KING][rankOf(s)][f]);
    EXPECT_EQ(placementOf(GIVEAWAY, WHITE_KING, s),
              makeScore(-23, 231) + PlacementBonus[GIVEAWAY][KING][rankOf(s)][f]);
    EXPECT_EQ(placementOf(HORDE, WHITE_KING, s),
              makeScore(2296, 995) + PlacementBonus[HORDE][KING][rankOf(s)][f]);
  }
  // Absolute values for one square: e1 folds to column 3 of the first rank, and a black king on e8
  // reads the same entry negated.
  expectScore(placementOf(CHESS, WHITE_KING, SQ_E1), 195, 84);
  expectScore(placementOf(CHESS, BLACK_KING, SQ_E8), -195, -84);
}

// ---------------------------------------------------------------- relations

TEST(PlacementRelations, TablesEqualToChessAreEqual) {
  testing::initTables();
  for (int v : {GIVEAWAY, CRAZYHOUSE, KING_OF_THE_HILL, LOSERS, THREE_CHECK})
    EXPECT_TRUE(sameTable(v, CHESS, PAWN)) << "pawns of variant " << v;
  for (int v : {ATOMIC, HORDE}) EXPECT_FALSE(sameTable(v, CHESS, PAWN)) << "variant " << v;
  // One comparison covers both directions: racing kings must differ, and the others must match.
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    EXPECT_EQ(sameTable(v, CHESS, ROOK), v != RACING_KINGS) << "rooks of variant " << v;
  // The inner loop starts at 1 to leave out chess itself, which would compare equal.
  for (int pt : {KNIGHT, BISHOP, QUEEN, KING})
    for (int v = 1; v < MAIN_VARIANT_COUNT; ++v)
      EXPECT_FALSE(sameTable(v, CHESS, pt)) << "piece type " << pt << " variant " << v;
}

TEST(PlacementRelations, SharedSecondTablesAreSharedAndOwnTablesDiffer) {
  testing::initTables();
  // For one piece type, shared lists the variants that use one common table other than the chess
  // one, and own lists those with a table to themselves. Variants that use the chess table appear
  // in neither, which is why the pawn entry has no shared list.
  struct Relation {
    int pieceType;
    std::vector<int> shared;
    std::vector<int> own;
  };
  const Relation relations[] = {
      {KNIGHT,
       {GIVEAWAY, ATOMIC, HORDE, KING_OF_THE_HILL, LOSERS, THREE_CHECK},
       {CRAZYHOUSE, RACING_KINGS}},
      {BISHOP,
       {GIVEAWAY, ATOMIC, CRAZYHOUSE, HORDE, KING_OF_THE_HILL, LOSERS, THREE_CHECK},
       {RACING_KINGS}},
      {QUEEN,
       {GIVEAWAY, ATOMIC, CRAZYHOUSE, HORDE, KING_OF_THE_HILL, LOSERS, THREE_CHECK},
       {RACING_KINGS}},
      {KING,
       {ATOMIC, LOSERS, THREE_CHECK},
       {GIVEAWAY, CRAZYHOUSE, HORDE, KING_OF_THE_HILL, RACING_KINGS}},
      {PAWN, {}, {ATOMIC, HORDE, RACING_KINGS}},
  };
  for (const Relation& relation : relations) {
    const int pt = relation.pieceType;
    // Comparing each variant with the first is enough, since equality carries over to the
    // remaining pairs.
    for (int v : relation.shared)
      EXPECT_TRUE(sameTable(v, relation.shared.front(), pt))
          << "piece type " << pt << " variant " << v;
    // An own table equals neither chess, nor the shared table, nor another own table.
    std::vector<int> distinct = relation.own;
    distinct.push_back(CHESS);
    // The guard matters for pawns: calling front() on an empty vector is undefined. One member can
    // stand for the whole shared group because the loop above compared them all.
    if (!relation.shared.empty()) distinct.push_back(relation.shared.front());
    // Visits each unordered pair once. Knights give four tables (two own, chess, shared) and so
    // six comparisons.
    for (size_t i = 0; i < distinct.size(); ++i)
      for (size_t j = i + 1; j < distinct.size(); ++j)
        EXPECT_FALSE(sameTable(distinct[i], distinct[j], pt))
            << "piece type " << pt << " variants " << distinct[i] << " and " << distinct[j];
  }
}

TEST(PlacementRelations, UnusedPieceTypeSlotsAreZero) {
  testing::initTables();
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int pt : {0, 7})
      for (int r = 0; r < 8; ++r)
        for (int f = 0; f < 4; ++f) EXPECT_EQ(PlacementBonus[v][pt][r][f], 0);
}

// ---------------------------------------------------------------- telling rows

struct TellingRow {
  const char* what;
  int variant, pieceType, rank;  // rank 1..8
  // Files a to d, first half then second half of the score.
  Pair files[4];
};

// Literal anchors for the relation tests. The shared knight's first rank starts with -143, -97
// where chess has -144, -98, so a mix-up of the two tables shows up here.
const TellingRow TELLING_ROWS[] = {
    {"chess knight", CHESS, KNIGHT, 1, {{-144, -98}, {-96, -82}, {-80, -46}, {-73, -14}}},
    {"chess pawn", CHESS, PAWN, 4, {{-17, 3}, {-9, 3}, {20, -8}, {35, -3}}},
    {"chess king", CHESS, KING, 8, {{63, 9}, {89, 55}, {47, 80}, {0, 90}}},
    {"shared knight", GIVEAWAY, KNIGHT, 1, {{-143, -97}, {-96, -82}, {-80, -46}, {-73, -14}}},
    {"shared knight", THREE_CHECK, KNIGHT, 8, {{-195, -110}, {-66, -90}, {-42, -50}, {-29, -13}}},
    {"shared bishop", CRAZYHOUSE, BISHOP, 1, {{-54, -68}, {-23, -40}, {-35, -46}, {-44, -28}}},
    {"horde pawn", HORDE, PAWN, 1, {{-32, -45}, {-30, -46}, {-23, -20}, {-7, -7}}},
    {"horde pawn", HORDE, PAWN, 7, {{21, 33}, {32, 33}, {44, 38}, {50, 55}}},
    {"atomic pawn", ATOMIC, PAWN, 2, {{-9, 12}, {7, -4}, {12, 6}, {6, -3}}},
    {"atomic pawn", ATOMIC, PAWN, 7, {{-2, -1}, {16, -5}, {-6, 2}, {-3, 28}}},
    {"racingkings king", RACING_KINGS, KING, 1, {{63, 2}, {89, 48}, {47, 73}, {0, 83}}},
    {"racingkings king", RACING_KINGS, KING, 8, {{330, 70}, {383, 118}, {333, 145}, {258, 154}}},
    {"kingofthehill king", KING_OF_THE_HILL, KING, 4, {{246, 175}, {267, 245}, {180, 249}, {0, 0}}},
    {"crazyhouse king", CRAZYHOUSE, KING, 1, {{320, 212}, {474, 410}, {237, 64}, {133, 65}}},
};

TEST(PlacementTellingRows, GivenRowsArePresent) {
  testing::initTables();
  for (const TellingRow& row : TELLING_ROWS)
    for (int f = 0; f < 4; ++f) {
      // A failure inside expectScore reports that helper's own location, so the trace is needed to
      // tell which row and column were being checked.
      SCOPED_TRACE(std::string(row.what) + " rank " + std::to_string(row.rank) + " file index " +
                   std::to_string(f));
      expectScore(PlacementBonus[row.variant][row.pieceType][row.rank - 1][f], row.files[f].mg,
                  row.files[f].eg);
    }
}

// ---------------------------------------------------------------- shapes

TEST(PlacementShapes, PawnRowsOnRanksOneAndEight) {
  testing::initTables();
  for (int v = 0; v < MAIN_VARIANT_COUNT; ++v)
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(PlacementBonus[v][PAWN][7][f], 0) << "variant " << v;
      // Requires a non-zero entry in all four columns for horde, where white pawns can stand on
      // the first rank, and zero in every other variant.
      EXPECT_EQ(PlacementBonus[v][PAWN][0][f] != 0, v == HORDE) << "variant " << v;
    }
}

TEST(PlacementShapes, RacingKingsPawnsAreZeroAndRookEndgameGrowsByTen) {
  testing::initTables();
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f) {
      EXPECT_EQ(PlacementBonus[RACING_KINGS][PAWN][r][f], 0);
      // The rank index is zero-based: rank 1 gives 0 and rank 8 gives 70.
      EXPECT_EQ(egPart(PlacementBonus[RACING_KINGS][ROOK][r][f]), 10 * r) << "rank " << r + 1;
    }
}

TEST(PlacementShapes, RacingKingIsRewardedForEveryRankForward) {
  testing::initTables();
  // Starts at the second rank because each rank is compared with the one below. The rise must be
  // strict in both halves and in each column; on file a the first half climbs from 63 to 330.
  for (int r = 1; r < 8; ++r)
    for (int f = 0; f < 4; ++f) {
      const Score lower = PlacementBonus[RACING_KINGS][KING][r - 1][f];
      const Score upper = PlacementBonus[RACING_KINGS][KING][r][f];
      EXPECT_GT(mgPart(upper), mgPart(lower)) << "rank " << r + 1 << " file index " << f;
      EXPECT_GT(egPart(upper), egPart(lower)) << "rank " << r + 1 << " file index " << f;
    }
}

TEST(PlacementShapes, HillKingCentreIsEmptyAndItsNeighboursAreLarge) {
  testing::initTables();
  // A king on one of these four squares has already won, so no bonus is needed there.
  for (Square s : {SQ_D4, SQ_E4, SQ_D5, SQ_E5})
    expectScore(placementOf(KING_OF_THE_HILL, WHITE_KING, s), 0, 0);
  for (Square s :
       {SQ_C3, SQ_D3, SQ_E3, SQ_F3, SQ_C4, SQ_F4, SQ_C5, SQ_F5, SQ_C6, SQ_D6, SQ_E6, SQ_F6}) {
    const Score entry = placementOf(KING_OF_THE_HILL, WHITE_KING, s);
    EXPECT_GE(mgPart(entry), 150) << "square " << s;
    EXPECT_GE(egPart(entry), 150) << "square " << s;
  }
}

TEST(PlacementShapes, SharedKnightIsCloseToChessAndSharedBishopAboutTenLower) {
  testing::initTables();
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f) {
      const Score chessKnight = PlacementBonus[CHESS][KNIGHT][r][f];
      // Atomic stands for the shared table here, as it is in the shared group for both knights and
      // bishops.
      const Score sharedKnight = PlacementBonus[ATOMIC][KNIGHT][r][f];
      EXPECT_LE(std::abs(mgPart(sharedKnight) - mgPart(chessKnight)), 2);
      EXPECT_LE(std::abs(egPart(sharedKnight) - egPart(chessKnight)), 2);
      const Score chessBishop = PlacementBonus[CHESS][BISHOP][r][f];
      const Score sharedBishop = PlacementBonus[ATOMIC][BISHOP][r][f];
      // Accepts differences from 9 to 11, with the shared bishop as the lower one.
      EXPECT_NEAR(mgPart(chessBishop) - mgPart(sharedBishop), 10, 1) << "rank " << r + 1;
      EXPECT_NEAR(egPart(chessBishop) - egPart(sharedBishop), 10, 1) << "rank " << r + 1;
    }
}

// ---------------------------------------------------------------- the Board's sum

Score placementScoreOf(const std::string& fen, int selectedVariant) {
  // The board keeps a pointer to the record it is given, so both live in this function and only
  // the score is returned. No move is made, which means the sum comes from loading the position
  // alone.
  Board board;
  UndoRecord record{};
  board.setFromFen(fen, false, selectedVariant, &record);
  return record.placementScore;
}

TEST(PlacementScore, MirroredStartPositionsSumToZero) {
  testing::initTables();
  // Every start position but horde's is symmetric between the colours.
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    if (v == HORDE) continue;
    SCOPED_TRACE(variantNames[v]);
    expectScore(placementScoreOf(initialFens[v], v), 0, 0);
  }
}

TEST(PlacementScore, KnightsCancelByRankInRacingKingsAndByMirrorInChess) {
  testing::initTables();
  // The kings on a1 and h1 are mirror partners in racing kings, so they cancel in all three
  // positions and only the knights count.
  expectScore(placementScoreOf("8/8/8/8/8/2N2n2/8/k6K w - - 0 1", RACING_KINGS), 0, 0);
  const Score whiteAlone = placementScoreOf("8/8/8/8/8/2N5/8/k6K w - - 0 1", RACING_KINGS);
  const Score blackAlone = placementScoreOf("8/8/8/8/8/2n5/8/k6K w - - 0 1", RACING_KINGS);
  // The black knight on c3 negates the white entry for f3, which equals the one for c3 by file
  // symmetry.
  EXPECT_EQ(whiteAlone + blackAlone, 0);
  EXPECT_EQ(whiteAlone, placementOf(RACING_KINGS, WHITE_KNIGHT, SQ_C3));

  expectScore(placementScoreOf("k7/8/2n5/8/8/2N5/8/7K w - - 0 1", CHESS), 0, 0);
  // In chess a black knight on f3 counts like a white one on f6, so two knights on the same rank
  // leave a remainder.
  EXPECT_NE(placementScoreOf("k7/8/8/8/8/2N2n2/8/7K w - - 0 1", CHESS), 0);
}

TEST(PlacementScore, PieceInHandAddsItsHandSlot) {
  testing::initTables();
  const std::string board = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
  for (int v : {CRAZYHOUSE, BUGHOUSE, LOOP}) {
    SCOPED_TRACE(variantNames[v]);
    const Score without = placementScoreOf(board + "[] w KQkq - 0 1", v);
    const Score with = placementScoreOf(board + "[N] w KQkq - 0 1", v);
    // Subtracting the sum with an empty hand removes the pieces on the board and leaves just the
    // hand slot.
    expectScore(with - without, 491, 653);
    const Score twoBlackPawns = placementScoreOf(board + "[pp] w KQkq - 0 1", v);
    // Each black pawn in hand counts -209 and -258, so two give -418 and -516.
    expectScore(twoBlackPawns - without, -2 * (157 + 52), -2 * (246 + 12));
  }
}

TEST(PlacementScore, HordePawnOnTheFirstRankUsesThePopulatedRow) {
  testing::initTables();
  const Score without = placementScoreOf("4k3/8/8/8/8/8/3P4/8 w - - 0 1", HORDE);
  const Score with = placementScoreOf("4k3/8/8/8/8/8/3P4/P7 w - - 0 1", HORDE);
  // Pawn worth plus the rank 1 entry for file a from the telling rows: 285 and 271.
  expectScore(with - without, 317 - 32, 316 - 45);
}

TEST(PlacementScore, GiveawayKingIsMaterialAndChessKingIsNot) {
  testing::initTables();
  // Column 3 serves file e as well as file d. The suicide position is checked against the giveaway
  // numbers too.
  const Score e1Bonus = PlacementBonus[GIVEAWAY][KING][0][3];
  for (int v : {GIVEAWAY, SUICIDE})
    expectScore(placementScoreOf("8/8/8/8/8/8/8/4K3 w - - 0 1", v), -23 + mgPart(e1Bonus),
                231 + egPart(e1Bonus));
  const Score withKings = placementScoreOf("4k3/8/8/8/8/8/8/R3K3 w - - 0 1", CHESS);
  const Score kingsOnly = placementScoreOf("4k3/8/8/8/8/8/8/4K3 w - - 0 1", CHESS);
  expectScore(kingsOnly, 0, 0);
  // The kings on e1 and e8 cancel, which leaves the rook's entry as the whole sum.
  EXPECT_EQ(withKings, placementOf(CHESS, WHITE_ROOK, SQ_A1));
}

}  // namespace
}  // namespace tarvolen
