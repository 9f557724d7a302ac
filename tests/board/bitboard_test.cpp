/*
 * Compares the attack, line and mask tables with answers found another way: a step-by-step slide,
 * known table sizes and squares listed by hand. SetUp calls initTables before each fixture case,
 * so a new case that reads those tables belongs in BitboardTest. The last case uses plain TEST and
 * runs without that call; it checks the packed move and score numbers and the lookup of rule sets
 * by name and number.
 */
#include <gtest/gtest.h>

#include "board/bitboard.h"
#include "board/rule_set.h"
#include "test_support.h"

namespace tarvolen {
namespace {

// An empty list gives 0 and a repeated square changes nothing, since bits are only ORed in. The
// 64-bit 1ULL is needed for squares from 32 up.
Bitboard squares(std::initializer_list<Square> list) {
  Bitboard b = 0;
  for (Square s : list) b |= 1ULL << s;
  return b;
}

class BitboardTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

TEST_F(BitboardTest, SliderLookupsEqualReferenceSlideForEverySubsetOfEveryMask) {
  for (Square s = 0; s < 64; ++s) {
    for (int slider = 0; slider < 2; ++slider) {
      const SliderMagic& magic = slider ? bishopMagics[s] : rookMagics[s];
      const int* directions = slider ? BISHOP_DIRECTIONS : ROOK_DIRECTIONS;
      Bitboard subset = 0;
      // The step at the bottom visits each subset of the mask once: for mask 101 (binary) it gives
      // 000, 001, 100, 101 and then 000 again. Zero is both the first subset and the end mark, so
      // the test must come after the body.
      do {
        Bitboard expected = slideFrom(directions, s, subset);
        // Squares outside the mask must not change the answer.
        Bitboard noise = ~magic.mask & 0x5A5AA5A55A5AA5A5ULL;
        Bitboard got = slider ? bishopAttacks(s, subset | noise) : rookAttacks(s, subset | noise);
        ASSERT_EQ(got, expected) << "square " << s << " slider " << slider;
        subset = (subset - magic.mask) & magic.mask;
      } while (subset);
    }
  }
}

TEST_F(BitboardTest, AttackTablesHaveTheirDocumentedSizes) {
  int rookEntries = 0, bishopEntries = 0;
  for (Square s = 0; s < 64; ++s) {
    rookEntries += 1 << countSquares(rookMagics[s].mask);
    bishopEntries += 1 << countSquares(bishopMagics[s].mask);
    // The shift leaves one index bit for each mask square: 12 squares give 32 - 12 = 20, which
    // keeps the top 12 bits of a 32-bit value and so 4096 entries.
    EXPECT_EQ(rookMagics[s].shift, uint32_t(32 - countSquares(rookMagics[s].mask)));
  }
  EXPECT_EQ(rookEntries, 102400);
  EXPECT_EQ(bishopEntries, 5248);
  // Measured from the start of the first rook block to the end of the last, the span equals the
  // sum of the block sizes.
  EXPECT_EQ(rookMagics[63].block + (1 << countSquares(rookMagics[63].mask)) - rookMagics[0].block,
            102400);
}

TEST_F(BitboardTest, WorkedExamples) {
  // The first blocker in each direction is itself attacked (a4, d1), and nothing behind it is.
  EXPECT_EQ(rookAttacks(SQ_A1, squares({SQ_A4, SQ_D1})),
            squares({SQ_A2, SQ_A3, SQ_A4, SQ_B1, SQ_C1, SQ_D1}));
  EXPECT_EQ(bishopAttacks(SQ_C1, 0), squares({SQ_B2, SQ_A3, SQ_D2, SQ_E3, SQ_F4, SQ_G5, SQ_H6}));
  EXPECT_EQ(squaresBetween[SQ_A1][SQ_H8], squares({SQ_B2, SQ_C3, SQ_D4, SQ_E5, SQ_F6, SQ_G7}));
  EXPECT_EQ(squaresBetween[SQ_A1][SQ_B3], 0u);
  // The line runs from edge to edge, a1 to h8, not just between the two squares. Squares that
  // share no line, such as a1 and b3, give an empty set.
  EXPECT_EQ(lineThrough[SQ_B2][SQ_D4], 0x8040201008040201ULL);
  EXPECT_EQ(lineThrough[SQ_A1][SQ_B3], 0u);
  // Ring index 0 holds the squares at distance 1, hence the eight neighbours of e4.
  EXPECT_EQ(countSquares(distanceRing[SQ_E4][0]), 8);
  EXPECT_EQ(distanceRing[SQ_E4][0], kingAttacks(SQ_E4));
  EXPECT_EQ(kingDistance[SQ_A1][SQ_H8], 7);
  // For a white pawn on e4 this is files d to f on ranks 5 to 8, 12 squares.
  EXPECT_EQ(passedMask[WHITE][SQ_E4], (fileSet[3] | fileSet[4] | fileSet[5]) & ~(rankSet[0] | rankSet[1] | rankSet[2] | rankSet[3]));
  EXPECT_EQ(ranksAhead[WHITE][7], 0u);
  EXPECT_EQ(ranksAhead[BLACK][0], 0u);
  EXPECT_EQ(ranksAhead[WHITE][0], ~RANK_1);
}

TEST_F(BitboardTest, StepAttacks) {
  EXPECT_EQ(stepAttacks[WHITE_PAWN][SQ_A8], 0u);
  EXPECT_EQ(stepAttacks[WHITE_PAWN][SQ_H8], 0u);
  // A pawn on the a-file attacks one square; a second one here would mean the shift wrapped round
  // to the h-file.
  EXPECT_EQ(stepAttacks[WHITE_PAWN][SQ_A2], squares({SQ_B3}));
  EXPECT_EQ(stepAttacks[BLACK_PAWN][SQ_H7], squares({SQ_G6}));
  EXPECT_EQ(stepAttacks[WHITE_KNIGHT][SQ_A1], squares({SQ_B3, SQ_C2}));
  EXPECT_EQ(stepAttacks[BLACK_KING][SQ_H8], squares({SQ_G8, SQ_G7, SQ_H7}));
  EXPECT_EQ(stepAttacks[WHITE_BISHOP][SQ_E4], 0u);
  // sliderAttacks also takes pieces that do not slide, while stepAttacks stays empty for a bishop.
  EXPECT_EQ(sliderAttacks(BLACK_PAWN, SQ_E4, 0), squares({SQ_D3, SQ_F3}));
  EXPECT_EQ(sliderAttacks(WHITE_QUEEN, SQ_D4, 0), emptyBoardAttacks[QUEEN][SQ_D4]);
}

TEST_F(BitboardTest, BitScans) {
  EXPECT_EQ(lowestSquare(1ULL << 63), 63);
  EXPECT_EQ(highestSquare(squares({SQ_A1, SQ_H1})), 7);
  EXPECT_EQ(highestSquare(squares({SQ_A1, SQ_E5})), SQ_E5);
  Bitboard b = squares({SQ_C3, SQ_F7});
  EXPECT_EQ(popLowest(b), SQ_C3);
  EXPECT_EQ(b, squares({SQ_F7}));
  EXPECT_EQ(countSquares(~0ULL), 64);
  // Bits 0, 32 and 63 are set, so both 32-bit halves must be counted.
  EXPECT_EQ(countSquares(0x8000000100000001ULL), 3);
}

TEST(CoreTypes, MovesScoresAndRuleSets) {
  EXPECT_EQ(makeDrop(WHITE_KNIGHT, SQ_E4), 0x909C);
  // A drop is 0x9000 + piece * 64 + square: black knight 10 and e4 28 here, white knight 2 in the
  // line above.
  EXPECT_EQ(makeDrop(BLACK_KNIGHT, SQ_E4), 0x9000 + 10 * 64 + 28);
  Move bishopDrop = makeDrop(BLACK_BISHOP, SQ_D2);
  EXPECT_EQ(moveFrom(bishopDrop), moveTo(bishopDrop));
  EXPECT_TRUE(isRealMove(bishopDrop));
  EXPECT_TRUE(isDrop(bishopDrop));
  EXPECT_EQ(droppedPiece(bishopDrop), BLACK_BISHOP);
  EXPECT_FALSE(isRealMove(NO_MOVE));
  EXPECT_FALSE(isRealMove(NULL_MOVE));
  EXPECT_EQ(moveKind(makePromotion(SQ_A7, SQ_A8, QUEEN)), PROMOTION_MOVE);
  EXPECT_EQ(promotedKind(makePromotion(SQ_A7, SQ_A8, KNIGHT)), KNIGHT);
  EXPECT_EQ(promotedKind(makeKingPromotion(SQ_B2, SQ_B1)), KING);
  EXPECT_EQ(moveKind(makeEnPassant(SQ_E5, SQ_D6)), EN_PASSANT_MOVE);
  EXPECT_EQ(moveKind(makeCastling(SQ_E1, SQ_H1)), CASTLING_MOVE);
  EXPECT_FALSE(isDrop(makeEnPassant(SQ_E5, SQ_D6)));

  // The middlegame part is added to 65536 times the endgame part, so -1 + 65536 = 65535. A
  // negative middlegame part borrows from the upper half, and egPart has to undo that to return 1.
  EXPECT_EQ(makeScore(-1, 1), 65535);
  EXPECT_EQ(mgPart(makeScore(-1, 1)), -1);
  EXPECT_EQ(egPart(makeScore(-1, 1)), 1);
  EXPECT_EQ(egPart(makeScore(5, -3)), -3);
  EXPECT_EQ(mgPart(makeScore(5, -3)), 5);
  // Packed scores subtract both halves at once: 3 - 10 = -7 and 4 - (-20) = 24.
  EXPECT_EQ(mgPart(makeScore(3, 4) - makeScore(10, -20)), -7);
  EXPECT_EQ(egPart(makeScore(3, 4) - makeScore(10, -20)), 24);

  EXPECT_EQ(variantFromName("atomic"), ATOMIC);
  // Names must match exactly, in case and without a trailing space; otherwise the answer is CHESS.
  EXPECT_EQ(variantFromName("Atomic"), CHESS);
  EXPECT_EQ(variantFromName("atomic "), CHESS);
  EXPECT_EQ(ruleSetOf(SUICIDE).main, GIVEAWAY);
  EXPECT_EQ(ruleSetOf(BUGHOUSE).main, CRAZYHOUSE);
  EXPECT_EQ(ruleSetOf(LOOP).main, CRAZYHOUSE);
  EXPECT_EQ(ruleSetOf(42).main, CHESS);
  EXPECT_STREQ(initialFens[LOOP], initialFens[CRAZYHOUSE]);
  EXPECT_STREQ(initialFens[SUICIDE], "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1");
}

}  // namespace
}  // namespace tarvolen
