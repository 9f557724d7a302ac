// Material analysis: phase, rules and default scale factors chosen from the
// material, the imbalance polynomials, and the material cache.
#include "eval/material.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "endgame/endgame.h"
#include "eval/eval_caches.h"
#include "eval/pawns.h"
#include "movegen/game.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// A Board together with the record it was set up on.
struct Position {
  Position(const std::string& fen, int variant) { board.setFromFen(fen, false, variant, &record); }
  Board board;
  UndoRecord record;
};

class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTables();
    initConnectedBonus();
  }
};

// Overwrites the Board's slot so that the next probe computes the record afresh.
MaterialRecord fresh(const Board& board) {
  const HashKey key = board.undoTop->materialHash;
  testing::evalCaches().material.entries[key & (MATERIAL_CACHE_SIZE - 1)].key =
      (key & (MATERIAL_CACHE_SIZE - 1)) ^ 1;
  return *probeMaterial(board, testing::evalCaches());
}

void expectSameRecord(const MaterialRecord& expected, const MaterialRecord& actual, const std::string& where) {
  EXPECT_EQ(actual.key, expected.key) << where;
  EXPECT_EQ(actual.valueRule, expected.valueRule) << where;
  EXPECT_EQ(actual.scaleRules[WHITE], expected.scaleRules[WHITE]) << where;
  EXPECT_EQ(actual.scaleRules[BLACK], expected.scaleRules[BLACK]) << where;
  EXPECT_EQ(actual.imbalance, expected.imbalance) << where;
  EXPECT_EQ(actual.scaleFactors[WHITE], expected.scaleFactors[WHITE]) << where;
  EXPECT_EQ(actual.scaleFactors[BLACK], expected.scaleFactors[BLACK]) << where;
  EXPECT_EQ(actual.gamePhase, expected.gamePhase) << where;
}

// ---------------------------------------------------------------- rules and scale factors

struct RuleCase {
  const char* name;
  int variant;
  const char* fen;
  const EndgameRule* (*valueRule)();  // expected value rule, or null for none
  const EndgameRule* (*whiteScale)();
  const EndgameRule* (*blackScale)();
  int whiteFactor, blackFactor;
};

const EndgameRule* none() { return nullptr; }
const EndgameRule* whiteLoneKing() { return &loneKingMateRule(WHITE); }
const EndgameRule* blackLoneKing() { return &loneKingMateRule(BLACK); }
const EndgameRule* whiteAtomicLoneKing() { return &atomicLoneKingRule(WHITE); }
const EndgameRule* whitePawnVsPawn() { return &pawnVsPawnScale(WHITE); }
const EndgameRule* blackPawnVsPawn() { return &pawnVsPawnScale(BLACK); }
const EndgameRule* whitePawnsOnly() { return &pawnsOnlyScale(WHITE); }
const EndgameRule* blackPawnsOnly() { return &pawnsOnlyScale(BLACK); }
const EndgameRule* whiteWrongBishop() { return &bishopWrongPawnsScale(WHITE); }
const EndgameRule* blackFortress() { return &queenVsRookFortressScale(BLACK); }

TEST_F(MaterialTest, RulesAndScaleFactorsFollowTheMaterial) {
  const RuleCase cases[] = {
      {"chess KR v K: lone king, White", CHESS, "k7/8/8/8/8/8/8/KR6 w - - 0 1", whiteLoneKing, none, none, 64, 64},
      {"chess K v KQ: lone king, Black", CHESS, "kq6/8/8/8/8/8/8/K7 b - - 0 1", blackLoneKing, none, none, 64, 64},
      {"chess KB v K: bare bishop draws", CHESS, "k7/8/8/8/8/8/8/KB6 w - - 0 1", none, none, none, 0, 0},
      {"chess KRB v KR", CHESS, "kr6/8/8/8/8/8/8/KRB5 w - - 0 1", none, none, none, 14, 14},
      {"chess KNN v KN: pawnless, against a minor", CHESS, "kn6/8/8/8/8/8/8/KNN5 w - - 0 1", none, none, none, 4,
       0},
      {"chess KP v KP", CHESS, "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", none, whitePawnVsPawn, blackPawnVsPawn, 48,
       48},
      {"chess KPP v K: pawns only", CHESS, "4k3/8/8/8/8/8/3PP3/4K3 w - - 0 1", none, whitePawnsOnly, none, 64, 0},
      {"chess K v KPP: pawns only, Black", CHESS, "4k3/3pp3/8/8/8/8/8/4K3 w - - 0 1", none, none, blackPawnsOnly,
       0, 64},
      {"chess KBPP v K: wrong bishop", CHESS, "4k3/8/8/8/8/8/P1P5/2B1K3 w - - 0 1", none, whiteWrongBishop, none,
       64, 0},
      {"chess KRP v KQ: fortress for Black", CHESS, "3qk3/8/8/8/8/8/4PR2/4K3 w - - 0 1", none, none, blackFortress,
       48, 64},
      {"atomic KR v K", ATOMIC, "k7/8/8/8/8/8/8/KR6 w - - 0 1", none, none, none, 0, 0},
      {"atomic K v KR", ATOMIC, "kr6/8/8/8/8/8/8/K7 w - - 0 1", none, none, none, 0, 0},
      {"atomic KRN v K: lone king", ATOMIC, "k7/8/8/8/8/8/8/KRN5 w - - 0 1", whiteAtomicLoneKing, none, none, 64,
       64},
      {"crazyhouse KR v K: no chess rules", CRAZYHOUSE, "k7/8/8/8/8/8/8/KR6[] w - - 0 1", none, none, none, 64, 64},
      {"kingofthehill KB v K: no chess factors", KING_OF_THE_HILL, "k7/8/8/8/8/8/8/KB6 w - - 0 1", none, none,
       none, 64, 64},
  };
  for (const RuleCase& c : cases) {
    Position position(c.fen, c.variant);
    const MaterialRecord& record = fresh(position.board);
    EXPECT_EQ(record.valueRule, c.valueRule()) << c.name;
    EXPECT_EQ(record.scaleRules[WHITE], c.whiteScale()) << c.name;
    EXPECT_EQ(record.scaleRules[BLACK], c.blackScale()) << c.name;
    EXPECT_EQ(record.scaleFactors[WHITE], c.whiteFactor) << c.name;
    EXPECT_EQ(record.scaleFactors[BLACK], c.blackFactor) << c.name;
  }
}

TEST_F(MaterialTest, RegisteredRulesAnswerBeforeTheImbalanceAndOnlyInTheirVariant) {
  const EndgameRegistry& registry = testing::evalCaches().endgames;
  struct Case {
    int variant;
    const char* fen;
    bool valueRule, scaleRule;
  } cases[] = {
      {CHESS, "k7/8/8/8/8/8/p7/KR6 w - - 0 1", true, false},          // KRvKP
      {CHESS, "kr6/8/8/8/8/8/8/KRP5 w - - 0 1", false, true},         // KRPvKR
      {CHESS, "kr6/p7/8/8/8/8/8/KR6 b - - 0 1", false, true},         // KRPvKR with Black strong
      {CHESS, "kr6/8/8/8/8/8/8/KRN5 w - - 0 1", false, false},        // KRNvKR: not registered
      {ATOMIC, "k7/8/8/8/8/8/P7/K7 w - - 0 1", true, false},          // KPvK
      {GIVEAWAY, "8/8/8/8/8/8/8/kR6 w - - 0 1", true, false},         // RvK
      {KING_OF_THE_HILL, "k7/8/8/8/8/8/p7/KR6 w - - 0 1", false, false},
      {CRAZYHOUSE, "kr6/8/8/8/8/8/8/KRP5[] w - - 0 1", false, false},
      {THREE_CHECK, "k7/8/8/8/8/8/8/KQ6 w - - 3+3 0 1", false, false},
  };
  for (const Case& c : cases) {
    Position position(c.fen, c.variant);
    const HashKey key = position.record.materialHash;
    const MaterialRecord& record = fresh(position.board);
    EXPECT_EQ(record.valueRule != nullptr, c.valueRule) << c.fen;
    EXPECT_EQ(record.valueRule, registry.findValueRule(key)) << c.fen;
    if (c.scaleRule) {
      const EndgameRule* rule = registry.findScaleRule(key);
      ASSERT_NE(rule, nullptr) << c.fen;
      EXPECT_EQ(record.scaleRules[rule->strongSide()], rule) << c.fen;
    }
    if (c.valueRule || c.scaleRule) {
      EXPECT_EQ(record.imbalance, 0) << c.fen;
      EXPECT_NE(computeImbalance(position.board), 0) << c.fen << ": the test needs material with an imbalance";
    } else {
      EXPECT_EQ(record.imbalance, computeImbalance(position.board)) << c.fen;
    }
  }
}

// ---------------------------------------------------------------- phase

TEST_F(MaterialTest, GamePhase) {
  struct Case {
    int variant;
    const char* fen;
    int phase;
  } cases[] = {
      {CHESS, initialFens[CHESS], 128},
      {CHESS, "3qk3/8/8/8/8/8/8/3RK3 w - - 0 1", 0},  // 3798 of non-pawn material, below the endgame limit
      // Two rooks and a queen each: (10166 - 3915) * 128 / 11343.
      {CHESS, "r2qk2r/8/8/8/8/8/8/R2QK2R w - - 0 1", 70},
      {HORDE, initialFens[HORDE], 128},
      {HORDE, "rnbqkbnr/pppppppp/8/8/8/PP6/PPPPPPPP/PPPPPPPP w kq - 0 1", 64},  // 18 pawns
      {HORDE, "rnbqkbnr/pppppppp/8/8/8/8/8/P7 w kq - 0 1", 3},                  // 128 / 36
      // Pieces in hand count as material.
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K3[QQRRBBNNqqrrbbnn] w - - 0 1", 128},
  };
  for (const Case& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(fresh(position.board).gamePhase, c.phase) << c.fen;
  }
}

// ---------------------------------------------------------------- imbalance

TEST_F(MaterialTest, ImbalanceOfSmallPositionsByHand) {
  // Chess, king and queen against king, rook and bishop.
  //   White: pawn-count bonus 24; queen row: opposing bishop 141 + opposing rook 268.
  //   Black: pawn-count bonus 24; bishop row: own bishop 0; rook row: own bishop 105, own rook -149.
  const int white = 24 + (141 + 268);
  const int black = 24 + 0 + (105 - 149);
  Position queenVsRookBishop("4k3/8/8/3rb3/8/8/8/3QK3 w - - 0 1", CHESS);
  EXPECT_EQ(fresh(queenVsRookBishop.board).imbalance, (white - black) / 16);
  EXPECT_EQ((white - black) / 16, 28);

  // Crazyhouse with equal armies and a queen in White's hand against an empty
  // black hand: White's queen row -29 (own queen) + 1 (Black's empty hand);
  // Black's empty-hand row -88. The board terms cancel.
  Position queenInHand(std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Q] w KQkq - 0 1"), CRAZYHOUSE);
  EXPECT_EQ(fresh(queenInHand.board).imbalance, ((-29 + 1) - (-88)) / 16);

  // A knight in White's hand against a bishop in Black's: White 21; Black -6 - 17.
  Position minorsInHand("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Nb] w KQkq - 0 1", CRAZYHOUSE);
  EXPECT_EQ(fresh(minorsInHand.board).imbalance, (21 - (-6 - 17)) / 16);
}

TEST_F(MaterialTest, ImbalanceIsZeroForEqualArmiesInEveryVariant) {
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    if (variant == HORDE) continue;
    Position start(initialFens[variant], variant);
    EXPECT_EQ(fresh(start.board).imbalance, 0) << variantNames[variant];
  }
}

TEST_F(MaterialTest, MoreThanEightPawnsUseTheLastPawnCountEntry) {
  // Horde, a bare black king against n white pawns: White's bonus is the
  // pawn-count entry alone; Black's is the entry for no pawns (24) plus its
  // king row, -557 per opposing pawn.
  const int pawnCountBonus[9] = {24, -32, 107, -51, 117, -9, -126, -21, 31};
  struct Case {
    const char* fen;
    int pawns;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/PPPPPPP1 w - - 0 1", 7},
      {"4k3/8/8/8/8/8/8/PPPPPPPP w - - 0 1", 8},
      {"4k3/8/8/8/8/8/P7/PPPPPPPP w - - 0 1", 9},
      {"4k3/8/8/8/8/8/PPPPPPPP/PPPPPPPP w - - 0 1", 16},
  };
  for (const Case& c : cases) {
    Position position(c.fen, HORDE);
    const int white = pawnCountBonus[std::min(c.pawns, 8)];
    const int black = pawnCountBonus[0] + (-557 * c.pawns);
    EXPECT_EQ(fresh(position.board).imbalance, (white - black) / 16) << c.fen;
  }

  // The horde start: Black's whole army is counted as well (worked out row by row).
  //   White: 31. Black: 31 + pair 13 + pawns 8 * -2 + knights 2 * 493 + bishops 2 * 644
  //          + rooks 2 * 138 + queen -44 + king -557 * 36.
  const int black = 31 + 13 - 16 + 986 + 1288 + 276 - 44 - 20052;
  Position start(initialFens[HORDE], HORDE);
  EXPECT_EQ(fresh(start.board).imbalance, (31 - black) / 16);

  // Crazyhouse, nine white pawns (a captured pawn came back in) against none:
  // White 31 (last entry) + 9 * (2 * 9) for the pawn pairs; Black 24; the
  // empty hands cancel.
  Position nine("4k3/8/8/8/8/P7/PPPPPPPP/4K3[] w - - 0 1", CRAZYHOUSE);
  EXPECT_EQ(fresh(nine.board).imbalance, (31 + 9 * 18 - 24) / 16);
}

// ---------------------------------------------------------------- the cache

TEST_F(MaterialTest, NewCacheHasNoSlotThatAnyKeyHits) {
  const MaterialCache cache;
  for (int slot = 0; slot < MATERIAL_CACHE_SIZE; ++slot)
    ASSERT_NE(cache.entries[slot].key & (MATERIAL_CACHE_SIZE - 1), HashKey(slot)) << "slot " << slot;
}

TEST_F(MaterialTest, PocketsChangeTheRecordAlthoughTheKeyLeavesThemOut) {
  Position knight("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[N] w KQkq - 0 1", CRAZYHOUSE);
  Position queen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR[Q] w KQkq - 0 1", CRAZYHOUSE);
  ASSERT_EQ(knight.record.materialHash, queen.record.materialHash);
  const int knightImbalance = computeImbalance(knight.board);
  const int queenImbalance = computeImbalance(queen.board);
  ASSERT_NE(knightImbalance, queenImbalance);
  EXPECT_EQ(probeMaterial(knight.board, testing::evalCaches())->imbalance, knightImbalance);
  EXPECT_EQ(probeMaterial(queen.board, testing::evalCaches())->imbalance, queenImbalance);
  EXPECT_EQ(probeMaterial(knight.board, testing::evalCaches())->imbalance, knightImbalance);
}

// Random legal moves from the start position of a rule set.
std::vector<std::string> randomWalk(int variant, std::mt19937& random, int plies) {
  Game game;
  game.setStartPosition(Variant(variant));
  std::vector<std::string> fens;
  for (int ply = 1; ply <= plies; ++ply) {
    if (game.board().ruleSetGameOver()) break;
    const LegalMoveList moves(game.board());
    if (moves.size() == 0) break;
    game.play(moves.moves[random() % moves.size()].move);
    fens.push_back(game.board().toFen());
  }
  return fens;
}

TEST_F(MaterialTest, CachedRecordsEqualFreshOnesAndAnotherThreadsRecords) {
  std::mt19937 random(20240611);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    std::vector<std::string> fens;
    for (int game = 0; game < 6; ++game)
      for (const std::string& fen : randomWalk(variant, random, 80)) fens.push_back(fen);

    // Fill this thread's cache with the whole walk first, so that later
    // probes meet records left by other positions.
    std::vector<MaterialRecord> cached;
    for (const std::string& fen : fens) {
      Position position(fen, variant);
      probeMaterial(position.board, testing::evalCaches());
    }
    for (const std::string& fen : fens) {
      Position position(fen, variant);
      cached.push_back(*probeMaterial(position.board, testing::evalCaches()));
    }

    std::vector<MaterialRecord> otherThread;
    std::thread([&] {
      for (const std::string& fen : fens) {
        Position position(fen, variant);
        otherThread.push_back(fresh(position.board));
      }
    }).join();

    for (size_t i = 0; i < fens.size(); ++i) {
      Position position(fens[i], variant);
      const std::string where = std::string(variantNames[variant]) + " " + fens[i];
      expectSameRecord(fresh(position.board), cached[i], where);
      // Rules are per thread (registry) or shared (generic rules), so compare those by presence.
      EXPECT_EQ(otherThread[i].imbalance, cached[i].imbalance) << where;
      EXPECT_EQ(otherThread[i].gamePhase, cached[i].gamePhase) << where;
      EXPECT_EQ(otherThread[i].scaleFactors[WHITE], cached[i].scaleFactors[WHITE]) << where;
      EXPECT_EQ(otherThread[i].scaleFactors[BLACK], cached[i].scaleFactors[BLACK]) << where;
      EXPECT_EQ(otherThread[i].valueRule != nullptr, cached[i].valueRule != nullptr) << where;
    }
  }
}

// ---------------------------------------------------------------- colour symmetry

TEST_F(MaterialTest, ImbalanceOfTheMirrorIsNegated) {
  std::mt19937 random(77);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    if (variant == RACING_KINGS) continue;
    int nonZero = 0;
    for (int game = 0; game < 8; ++game)
      for (const std::string& fen : randomWalk(variant, random, 100)) {
        Position position(fen, variant);
        Position mirror(fen, variant);
        mirror.board.flipBoard();
        const int imbalance = computeImbalance(position.board);
        nonZero += imbalance != 0;
        ASSERT_EQ(computeImbalance(mirror.board), -imbalance) << variantNames[variant] << " " << fen;
        const MaterialRecord own = fresh(position.board);
        const MaterialRecord mirrored = fresh(mirror.board);
        ASSERT_EQ(mirrored.imbalance, -own.imbalance) << variantNames[variant] << " " << fen;
        EXPECT_EQ(mirrored.gamePhase, own.gamePhase) << variantNames[variant] << " " << fen;
        EXPECT_EQ(mirrored.scaleFactors[WHITE], own.scaleFactors[BLACK]) << variantNames[variant] << " " << fen;
        EXPECT_EQ(mirrored.scaleFactors[BLACK], own.scaleFactors[WHITE]) << variantNames[variant] << " " << fen;
        EXPECT_EQ(mirrored.valueRule != nullptr, own.valueRule != nullptr) << variantNames[variant] << " " << fen;
      }
    EXPECT_GT(nonZero, 0) << variantNames[variant] << ": the walks never left equal material";
  }
}

}  // namespace
}  // namespace tarvolen
