// Pawn structure: the per-pawn terms, the sets of the pawn record, the
// connected-pawn table, king shelter and storm, and the pawn cache.
#include "eval/pawns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/bitboard.h"
#include "eval/eval_caches.h"
#include "movegen/game.h"
#include "movegen/movegen.h"
#include "position/board.h"
#include "test_support.h"

namespace tarvolen {
namespace {

struct Position {
  Position(const std::string& fen, int variant, bool chess960 = false) {
    board.setFromFen(fen, chess960, variant, &record);
  }
  Board board;
  UndoRecord record;
};

class PawnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::initTables();
    initConnectedBonus();
  }
};

// Chess weights, as the tests work them out by hand.
constexpr Score ISOLATED_FREE = makeScore(45, 40);
constexpr Score ISOLATED_OPPOSED = makeScore(30, 27);
constexpr Score BACKWARD_FREE = makeScore(56, 33);
constexpr Score UNSUPPORTED = makeScore(17, 8);
constexpr Score DOUBLED = makeScore(18, 38);
constexpr Score LEVER_FIFTH = makeScore(17, 16);
constexpr Score HORDE_UNSUPPORTED = makeScore(47, 50);

std::string text(Score s) { return "(" + std::to_string(mgPart(s)) + ", " + std::to_string(egPart(s)) + ")"; }

// Overwrites the Board's slot so that the next probe builds the record afresh.
PawnRecord& fresh(const Board& board) {
  const HashKey key = board.undoTop->pawnHash;
  testing::evalCaches().pawns.entries[key & (PAWN_CACHE_SIZE - 1)].key =
      (key & (PAWN_CACHE_SIZE - 1)) ^ 1;
  return *probePawns(board, testing::evalCaches());
}

Bitboard squares(std::initializer_list<Square> list) {
  Bitboard set = 0;
  for (Square s : list) set |= squareBit[s];
  return set;
}

Bitboard mirrored(Bitboard b) { return __builtin_bswap64(b); }

// ---------------------------------------------------------------- per-pawn terms

struct StructureCase {
  const char* name;
  int variant;
  const char* fen;
  Score white, black;  // each side's own pawn terms
  Bitboard whitePassed, blackPassed;
};

TEST_F(PawnsTest, StructureTermsOfSmallPositions) {
  const Score connectedOpposedPhalanxSecond = ConnectedBonus[CHESS][1][1][0][1];
  const Score connectedPhalanxSecond = ConnectedBonus[CHESS][0][1][0][1];
  const Score connectedSupportedThird = ConnectedBonus[CHESS][0][0][0][2];
  const Score connectedSupportedFourth = ConnectedBonus[CHESS][0][0][0][3];
  const Score connectedTwoSupportersFourth = ConnectedBonus[CHESS][0][0][1][3];
  const StructureCase cases[] = {
      // Every pawn has phalanx neighbours and nothing behind it; all are opposed.
      {"chess start", CHESS, initialFens[CHESS], 8 * (connectedOpposedPhalanxSecond - UNSUPPORTED),
       8 * (connectedOpposedPhalanxSecond - UNSUPPORTED), 0, 0},
      {"a lone white second rank: unopposed and passed", CHESS, "4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1",
       8 * (connectedPhalanxSecond - UNSUPPORTED), 0, RANK_1 << 8, 0},
      {"a2 against a3: opposed and isolated", CHESS, "4k3/8/8/8/8/p7/P7/4K3 w - - 0 1", -ISOLATED_OPPOSED,
       -ISOLATED_OPPOSED, 0, 0},
      // c3 and e3 are unsupported; d4 has two supporters.
      {"two supporters", CHESS, "4k3/8/8/8/3P4/2P1P3/8/4K3 w - - 0 1",
       connectedTwoSupportersFourth - 2 * UNSUPPORTED, 0, squares({SQ_C3, SQ_D4, SQ_E3}), 0},
      // d3 is supported by c2 and still doubled behind d4; d4 is not doubled.
      {"supported and doubled", CHESS, "4k3/8/8/8/3P4/3P4/2P5/4K3 w - - 0 1",
       connectedSupportedThird - DOUBLED - 2 * UNSUPPORTED, 0, squares({SQ_C2, SQ_D4}), 0},
      // d3 cannot reach d4 without meeting e5; c4 is supported by it and passed.
      {"backward", CHESS, "4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", connectedSupportedFourth - BACKWARD_FREE,
       -ISOLATED_FREE, squares({SQ_C4}), 0},
      // The same shape on the fifth rank is no longer backward, only unsupported.
      {"too advanced to be backward", CHESS, "4k3/4p3/2P5/3P4/8/8/8/4K3 w - - 0 1",
       ConnectedBonus[CHESS][0][0][0][5] - UNSUPPORTED, -ISOLATED_FREE, squares({SQ_C6}), 0},
      // e5 levers d6 on the fifth rank; d6's lever on its third rank earns nothing.
      {"lever", CHESS, "4k3/8/3p4/4P3/8/8/8/4K3 w - - 0 1", LEVER_FIFTH - ISOLATED_FREE, -ISOLATED_FREE, 0, 0},
      // c4's only stopper can be traded off by its lever, and b3 backs the
      // lever up: c4 counts as passed. d4 is opposed, b3 and d4 unsupported.
      {"candidate passed pawn", CHESS, "4k3/8/8/3p4/2PP4/1P6/8/4K3 w - - 0 1",
       ConnectedBonus[CHESS][0][1][0][3] + ConnectedBonus[CHESS][1][1][0][3] - 2 * UNSUPPORTED,
       -ISOLATED_OPPOSED, squares({SQ_B3, SQ_C4}), 0},
      // First-rank horde pawns: unsupported, no connected bonus, and the file term 30 + 30.
      {"horde first rank", HORDE, "4k3/8/8/8/8/8/8/PP6 w - - 0 1", -2 * HORDE_UNSUPPORTED - makeScore(60, 60), 0,
       squares({SQ_A1, SQ_B1}), 0},
  };
  for (const StructureCase& c : cases) {
    Position position(c.fen, c.variant);
    const PawnRecord& record = fresh(position.board);
    EXPECT_EQ(record.sideScore[WHITE], c.white) << c.name << ": " << text(record.sideScore[WHITE]);
    EXPECT_EQ(record.sideScore[BLACK], c.black) << c.name << ": " << text(record.sideScore[BLACK]);
    EXPECT_EQ(record.pawnScore, c.white - c.black) << c.name;
    EXPECT_EQ(record.passedPawns[WHITE], c.whitePassed) << c.name;
    EXPECT_EQ(record.passedPawns[BLACK], c.blackPassed) << c.name;
  }
}

TEST_F(PawnsTest, StartPositionIsBalanced) {
  Position start(initialFens[CHESS], CHESS);
  const PawnRecord& record = fresh(start.board);
  EXPECT_EQ(record.pawnScore, 0);
  EXPECT_EQ(record.openFileCount, 0);
  EXPECT_EQ(record.fileAsymmetry, 0);
  EXPECT_EQ(record.semiOpenFiles[WHITE], 0);
  EXPECT_EQ(record.pawnAttacks[WHITE], RANK_1 << 16);
  EXPECT_EQ(record.pawnAttacks[BLACK], RANK_8 >> 16);
  EXPECT_EQ(record.pawnAttackSpans[WHITE], ~(RANK_1 | (RANK_1 << 8)));
  EXPECT_EQ(record.pawnsOnShade[WHITE][0], 4);
  EXPECT_EQ(record.pawnsOnShade[WHITE][1], 4);
}

TEST_F(PawnsTest, FilesAndShadesOfTheRecord) {
  // White c4 and d3 (both light), Black e5 (dark).
  Position position("4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1", CHESS);
  const PawnRecord& record = fresh(position.board);
  EXPECT_EQ(record.semiOpenFiles[WHITE], 0xFF & ~0x0C);
  EXPECT_EQ(record.semiOpenFiles[BLACK], 0xFF & ~0x10);
  EXPECT_EQ(record.fileAsymmetry, 3);  // files c, d and e
  EXPECT_EQ(record.openFileCount, 5);
  EXPECT_EQ(record.pawnsOnShade[WHITE][0], 2);
  EXPECT_EQ(record.pawnsOnShade[WHITE][1], 0);
  EXPECT_EQ(record.pawnsOnShade[BLACK][0], 0);
  EXPECT_EQ(record.pawnsOnShade[BLACK][1], 1);
  EXPECT_EQ(record.pawnAttacks[BLACK], squares({SQ_D4, SQ_F4}));
  EXPECT_EQ(record.pawnAttackSpans[BLACK], (fileSet[3] | fileSet[5]) & 0xFFFFFFFFULL);
}

TEST_F(PawnsTest, HordeFileTermFallsOnTheSideWithoutAKing) {
  // Files a..h hold 4, 5, 5, 4, 4, 5, 5, 4 pawns:
  // a 30 * 4 / (0 * 5 + 1) = 120, b 30 * 5 / (4 * 5 + 1) = 7, c 150 / 21 = 7,
  // d 120 / 21 = 5, and the same mirrored.
  const int fileTerm = 120 + 7 + 7 + 5 + 5 + 7 + 7 + 120;
  Position start(initialFens[HORDE], HORDE);
  Position withKing("rnbqkbnr/pppppppp/4K3/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", HORDE);
  ASSERT_EQ(start.record.pawnHash, withKing.record.pawnHash);
  // The same pawns: the second probe must not reuse the first record.
  const Score kingless = probePawns(start.board, testing::evalCaches())->sideScore[WHITE];
  const Score kinged = probePawns(withKing.board, testing::evalCaches())->sideScore[WHITE];
  EXPECT_EQ(kinged - kingless, makeScore(fileTerm, fileTerm)) << text(kinged - kingless);
  EXPECT_EQ(probePawns(start.board, testing::evalCaches())->sideScore[WHITE], kingless);
}

// ---------------------------------------------------------------- connected bonus

TEST_F(PawnsTest, ConnectedBonusFromTheSeeds) {
  // Chess seeds 0, 8, 19, 13, 71, 94, 169, 324.
  EXPECT_EQ(ConnectedBonus[CHESS][0][0][0][3], makeScore(13, 3));           // 13, endgame 13 / 4
  EXPECT_EQ(ConnectedBonus[CHESS][0][0][1][3], makeScore(19, 4));           // 13 + 6
  EXPECT_EQ(ConnectedBonus[CHESS][0][1][0][1], makeScore(13, -3));          // 8 + 11 / 2, endgame -13 / 4
  EXPECT_EQ(ConnectedBonus[CHESS][1][1][0][1], makeScore(6, -1));           // halved when opposed
  EXPECT_EQ(ConnectedBonus[CHESS][0][0][0][2], makeScore(19, 0));           // nothing in the endgame on rank 3
  EXPECT_EQ(ConnectedBonus[CHESS][0][1][0][6], makeScore(246, 246));        // 169 + 155 / 2
  EXPECT_EQ(ConnectedBonus[ATOMIC][1][0][1][5], makeScore(81, 60));         // 109 / 2 = 54, + 27
  EXPECT_EQ(ConnectedBonus[HORDE][0][1][0][1], makeScore(16, -4));          // 28 - 25 / 2 = 16
  for (int variant = 0; variant < MAIN_VARIANT_COUNT; ++variant)
    for (int opposed = 0; opposed < 2; ++opposed)
      for (int phalanx = 0; phalanx < 2; ++phalanx)
        for (int two = 0; two < 2; ++two) {
          EXPECT_EQ(ConnectedBonus[variant][opposed][phalanx][two][0], 0);
          EXPECT_EQ(ConnectedBonus[variant][opposed][phalanx][two][7], 0);
          for (int rank = 1; rank <= 6; ++rank) {
            const int single = mgPart(ConnectedBonus[variant][opposed][phalanx][0][rank]);
            EXPECT_EQ(mgPart(ConnectedBonus[variant][opposed][phalanx][1][rank]), single + single / 2);
            if (variant == RACING_KINGS) {
              EXPECT_EQ(ConnectedBonus[variant][opposed][phalanx][two][rank], 0);
            }
          }
        }
}

// ---------------------------------------------------------------- shelter and storm

TEST_F(PawnsTest, ShelterAndStormByHand) {
  struct Case {
    const char* fen;
    int variant;
    Color side;
    Square king;
    Value expected;
  } cases[] = {
      // f2, g2, h2 (rank index 1 each): gaps 1 + 4 + 20, free storms 23 + 31 + 22.
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", CHESS, WHITE, SQ_G1, 258 - (1 + 23) - (4 + 31) - (20 + 22)},
      // The same from Black's side.
      {"6k1/5ppp/8/8/8/8/8/6K1 w - - 0 1", CHESS, BLACK, SQ_G8, 258 - (1 + 23) - (4 + 31) - (20 + 22)},
      // A black pawn on g2 in front of the king: no own g-pawn (gap 116), blocked by the king (60).
      {"6k1/8/8/8/8/8/5PpP/6K1 w - - 0 1", CHESS, WHITE, SQ_G1, 258 - (1 + 23) - (116 + 60) - (20 + 22)},
      // No pawns at all on the a..c files: gaps 100, 116, 109, unopposed 4, 1, 1.
      {"4k3/8/8/8/8/8/8/K7 w - - 0 1", CHESS, WHITE, SQ_A1, 258 - (100 + 4) - (116 + 1) - (109 + 1)},
      // A white pawn on b4 blocked by a black one on b5; a2 behind the king does not count.
      {"4k3/8/8/1p6/1P6/K7/P7/8 w - - 0 1", CHESS, WHITE, SQ_A3, 258 - (100 + 4) - (87 + 2) - (109 + 1)},
      // Giveaway has no shelter gaps but the chess storms.
      {"4k3/8/8/8/8/8/8/K7 w - - 0 1", GIVEAWAY, WHITE, SQ_A1, 258 - 4 - 1 - 1},
      // Racing kings: neither.
      {"8/8/8/8/8/8/krbnNBRK/qrbnNBRQ w - - 0 1", RACING_KINGS, WHITE, SQ_H2, 258},
      // Crazyhouse: the edge file without a pawn costs 238.
      {"4k3/8/8/8/8/8/1PP5/K7[] w - - 0 1", CRAZYHOUSE, WHITE, SQ_A1, 258 - (238 + 4) - (9 + 35) - (2 + 26)},
  };
  for (const Case& c : cases) {
    Position position(c.fen, c.variant);
    EXPECT_EQ(shelterStorm(position.board, c.side, c.king), c.expected) << c.fen;
  }
}

TEST_F(PawnsTest, KingSafetyKeepsTheBetterCastlingShelter) {
  // Pawns a2, b2, c2 shelter c1 best, g2 and h2 shelter g1 less well, e1 has nothing.
  const char* fens[] = {
      "r3k2r/8/8/8/8/8/PPP3PP/R3K2R w KQkq - 0 1",
      "r3k2r/8/8/8/8/8/PPP3PP/R3K2R w Kkq - 0 1",
      "r3k2r/8/8/8/8/8/PPP3PP/R3K2R w kq - 0 1",
  };
  Position both(fens[0], CHESS);
  const Value onE1 = shelterStorm(both.board, WHITE, SQ_E1);
  const Value onG1 = shelterStorm(both.board, WHITE, SQ_G1);
  const Value onC1 = shelterStorm(both.board, WHITE, SQ_C1);
  EXPECT_EQ(onC1, 258 - (4 + 31) - (1 + 23) - (75 + 0));
  EXPECT_EQ(onG1, 258 - (109 + 1) - (4 + 31) - (20 + 22));
  EXPECT_EQ(onE1, 258 - (75 + 0) - (75 + 0) - (109 + 1));
  ASSERT_GT(onC1, onG1);
  ASSERT_GT(onG1, onE1);
  const Value expected[] = {onC1, onG1, onE1};
  // All three share one pawn key and so one record: the rights decide.
  for (int i = 0; i < 3; ++i) {
    Position position(fens[i], CHESS);
    PawnRecord& record = *probePawns(position.board, testing::evalCaches());
    const Score safety = kingSafetyOf(position.board, record, WHITE, SQ_E1);
    EXPECT_EQ(mgPart(safety), expected[i]) << fens[i];
    EXPECT_EQ(egPart(safety), -16 * 2) << fens[i];  // nearest pawns c2 and g2, at distance 2 from e1
    EXPECT_EQ(record.kingSafety[WHITE], safety);
  }
}

TEST_F(PawnsTest, KingSafetyEndgameHalf) {
  struct Case {
    const char* fen;
    int variant;
    Square king;
    int endgame;
  } cases[] = {
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 0 1", CHESS, SQ_G1, -16},
      {"6k1/P7/8/8/8/8/8/6K1 w - - 0 1", CHESS, SQ_G1, -16 * 6},
      {"6k1/8/8/8/8/8/8/6K1 w - - 0 1", CHESS, SQ_G1, 0},  // no pawns: no distance term
      // Threecheck: each check Black has given costs White 2 more.
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 3+3 0 1", THREE_CHECK, SQ_G1, -16},
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 3+1 0 1", THREE_CHECK, SQ_G1, -16 - 4},
      {"6k1/8/8/8/8/8/5PPP/6K1 w - - 1+3 0 1", THREE_CHECK, SQ_G1, -16},  // White's own checks do not count
  };
  for (const Case& c : cases) {
    Position position(c.fen, c.variant);
    PawnRecord& record = *probePawns(position.board, testing::evalCaches());
    const Score safety = kingSafetyOf(position.board, record, WHITE, c.king);
    EXPECT_EQ(egPart(safety), c.endgame) << c.fen;
    EXPECT_EQ(mgPart(safety), shelterStorm(position.board, WHITE, c.king)) << c.fen;
  }
}

// ---------------------------------------------------------------- the cache

TEST_F(PawnsTest, NewCacheHasNoSlotThatAnyKeyHits) {
  const PawnCache cache;
  for (int slot = 0; slot < PAWN_CACHE_SIZE; ++slot)
    ASSERT_NE(cache.entries[slot].key & (PAWN_CACHE_SIZE - 1), HashKey(slot)) << "slot " << slot;
}

TEST_F(PawnsTest, RecordsOfOneVariantAreNotReusedInAnother) {
  const char* fen = "4k3/8/8/4p3/2P5/3P4/8/4K3 w - - 0 1";
  Position chess(fen, CHESS);
  Position atomic(fen, ATOMIC);
  ASSERT_EQ(chess.record.pawnHash, atomic.record.pawnHash);
  const Score chessScore = fresh(chess.board).pawnScore;
  const Score atomicScore = fresh(atomic.board).pawnScore;
  ASSERT_NE(chessScore, atomicScore);
  EXPECT_EQ(probePawns(chess.board, testing::evalCaches())->pawnScore, chessScore);
  EXPECT_EQ(probePawns(atomic.board, testing::evalCaches())->pawnScore, atomicScore);
  EXPECT_EQ(probePawns(chess.board, testing::evalCaches())->pawnScore, chessScore);
}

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

void expectSameRecord(const PawnRecord& expected, const PawnRecord& actual, const std::string& where) {
  EXPECT_EQ(actual.key, expected.key) << where;
  EXPECT_EQ(actual.pawnScore, expected.pawnScore) << where;
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(actual.passedPawns[c], expected.passedPawns[c]) << where;
    EXPECT_EQ(actual.pawnAttacks[c], expected.pawnAttacks[c]) << where;
    EXPECT_EQ(actual.pawnAttackSpans[c], expected.pawnAttackSpans[c]) << where;
    EXPECT_EQ(actual.semiOpenFiles[c], expected.semiOpenFiles[c]) << where;
    EXPECT_EQ(actual.pawnsOnShade[c][0], expected.pawnsOnShade[c][0]) << where;
    EXPECT_EQ(actual.pawnsOnShade[c][1], expected.pawnsOnShade[c][1]) << where;
  }
  EXPECT_EQ(actual.fileAsymmetry, expected.fileAsymmetry) << where;
  EXPECT_EQ(actual.openFileCount, expected.openFileCount) << where;
}

// King safety of every colour with a king, computed through the record.
std::vector<Score> kingSafetiesOf(const Board& board, PawnRecord& record) {
  std::vector<Score> safeties;
  for (Color c : {WHITE, BLACK})
    if (board.pieceTally[makePiece(c, KING)] > 0) safeties.push_back(kingSafetyOf(board, record, c, board.kingSquare(c)));
  return safeties;
}

TEST_F(PawnsTest, CachedRecordsEqualFreshOnesAndAnotherThreadsRecords) {
  std::mt19937 random(99);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    std::vector<std::string> fens;
    for (int game = 0; game < 6; ++game)
      for (const std::string& fen : randomWalk(variant, random, 80)) fens.push_back(fen);

    std::vector<PawnRecord> cached;
    std::vector<std::vector<Score>> cachedSafety;
    for (const std::string& fen : fens) {
      Position position(fen, variant);
      kingSafetiesOf(position.board, *probePawns(position.board, testing::evalCaches()));
    }
    for (const std::string& fen : fens) {
      Position position(fen, variant);
      PawnRecord& record = *probePawns(position.board, testing::evalCaches());
      cachedSafety.push_back(kingSafetiesOf(position.board, record));
      cached.push_back(record);
    }

    std::vector<PawnRecord> otherThread;
    std::thread([&] {
      for (const std::string& fen : fens) {
        Position position(fen, variant);
        otherThread.push_back(*probePawns(position.board, testing::evalCaches()));
      }
    }).join();

    for (size_t i = 0; i < fens.size(); ++i) {
      Position position(fens[i], variant);
      const std::string where = std::string(variantNames[variant]) + " " + fens[i];
      PawnRecord& record = fresh(position.board);
      expectSameRecord(record, cached[i], where);
      expectSameRecord(otherThread[i], cached[i], where);
      EXPECT_EQ(kingSafetiesOf(position.board, record), cachedSafety[i]) << where;
    }
  }
}

// ---------------------------------------------------------------- colour symmetry

void expectMirrored(const Board& board, const std::string& where) {
  Board mirror = board;
  UndoRecord mirrorRecord;
  mirror.setFromFen(board.toFen(), board.shuffleCastling, board.subVariant(), &mirrorRecord);
  mirror.flipBoard();

  PawnRecord own = fresh(board);
  PawnRecord& flipped = fresh(mirror);
  ASSERT_EQ(flipped.pawnScore, -own.pawnScore) << where << ": " << text(own.pawnScore) << " against "
                                               << text(flipped.pawnScore);
  for (Color c : {WHITE, BLACK}) {
    EXPECT_EQ(flipped.passedPawns[~c], mirrored(own.passedPawns[c])) << where;
    EXPECT_EQ(flipped.pawnAttacks[~c], mirrored(own.pawnAttacks[c])) << where;
    EXPECT_EQ(flipped.pawnAttackSpans[~c], mirrored(own.pawnAttackSpans[c])) << where;
    EXPECT_EQ(flipped.semiOpenFiles[~c], own.semiOpenFiles[c]) << where;
    // Giveaway may hold several kings and has no king term.
    if (board.pieceTally[makePiece(c, KING)] == 0 || board.variant() == GIVEAWAY) continue;
    PawnRecord& ownRecord = *probePawns(board, testing::evalCaches());
    const Score safety = kingSafetyOf(board, ownRecord, c, board.kingSquare(c));
    PawnRecord& flippedRecord = *probePawns(mirror, testing::evalCaches());
    EXPECT_EQ(kingSafetyOf(mirror, flippedRecord, ~c, mirror.kingSquare(~c)), safety) << where;
  }
}

TEST_F(PawnsTest, PawnScoreOfTheMirrorIsNegated) {
  std::mt19937 random(4242);
  for (int variant = 0; variant < VARIANT_COUNT; ++variant) {
    if (variant == RACING_KINGS) continue;
    int nonZero = 0;
    for (int game = 0; game < 8; ++game)
      for (const std::string& fen : randomWalk(variant, random, 100)) {
        Position position(fen, variant);
        nonZero += fresh(position.board).pawnScore != 0;
        expectMirrored(position.board, std::string(variantNames[variant]) + " " + fen);
        if (HasFatalFailure()) return;
      }
    EXPECT_GT(nonZero, 0) << variantNames[variant];
  }
}

TEST_F(PawnsTest, PawnScoreOfTheMirrorIsNegatedOnThePerftSuite) {
  if (!testing::sharedAvailable()) GTEST_SKIP() << "shared data folder not found beside the project";
  std::ifstream in(testing::sharedPath("perft/suite.txt"));
  if (!in) GTEST_SKIP() << "perft/suite.txt not found in the shared data folder";
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string name, chess960, fen;
    if (!std::getline(fields, name, ';') || !std::getline(fields, chess960, ';') || !std::getline(fields, fen, ';'))
      continue;
    const int variant = variantFromName(name);
    if (variant == RACING_KINGS || (variant == CHESS && name != "chess")) continue;
    Position position(fen, variant, chess960 == "1");
    expectMirrored(position.board, line);
    if (HasFatalFailure()) return;
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tarvolen
