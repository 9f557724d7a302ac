// The bit operations a build may take from the processor (population count,
// parallel bit extract for the slider index) answer exactly as the portable
// tables do. In a portable build both sides are the same code and the tests
// pass trivially; the hardware builds run them for real.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "board/bitboard.h"
#include "test_support.h"

namespace tarvolen {
namespace {

class HardwareBitOperations : public ::testing::Test {
 protected:
  void SetUp() override { testing::initTables(); }
};

TEST_F(HardwareBitOperations, PopulationCountEqualsTheTableCount) {
  std::vector<Bitboard> sets = {0, ~Bitboard(0), FILE_A, RANK_8, 0x8000000000000001ULL};
  for (Square s = 0; s < 64; ++s) {
    sets.push_back(squareBit[s]);
    sets.push_back(~squareBit[s]);
    sets.push_back(squareBit[s] - 1);
  }
  std::mt19937_64 random(20240517);
  for (int i = 0; i < 200000; ++i) {
    // Sparse, dense and even sets.
    const Bitboard a = random(), b = random();
    sets.push_back(a & b);
    sets.push_back(a | b);
    sets.push_back(a);
  }
  for (Bitboard b : sets) ASSERT_EQ(countSquares(b), countSquaresPortable(b)) << std::hex << b;
}

TEST_F(HardwareBitOperations, SliderLookupsEqualThePortableTablesForEverySubset) {
  std::mt19937_64 random(7);
  for (Square s = 0; s < 64; ++s) {
    for (int slider = 0; slider < 2; ++slider) {
      const Bitboard mask = slider ? bishopMagics[s].mask : rookMagics[s].mask;
      Bitboard subset = 0;
      do {
        // Squares outside the mask must not change either answer.
        const Bitboard occupancy = subset | (random() & ~mask);
        if (slider)
          ASSERT_EQ(bishopAttacks(s, occupancy), bishopAttacksPortable(s, occupancy)) << "square " << s;
        else
          ASSERT_EQ(rookAttacks(s, occupancy), rookAttacksPortable(s, occupancy)) << "square " << s;
        subset = (subset - mask) & mask;
      } while (subset);
    }
  }
}

}  // namespace
}  // namespace tarvolen
