// The win/draw/loss model: shares that sum to 1000 and behave as chances
// (monotonic in the score, symmetric under its negation) in every rule set,
// decided values for mates, the material it reads, and agreement with the
// fitting tool's own computation of the same model.
#include "search/wdl.h"

#include <gtest/gtest.h>

#include <string>

#include "position/board.h"
#include "search/wdl_model.h"
#include "test_support.h"

namespace tarvolen {
namespace {

#include "search/wdl_model.inc"

TEST(WinDrawLoss, SharesAreChancesMonotonicAndSymmetricInEveryRuleSet) {
  for (int v = 0; v < VARIANT_COUNT; ++v) {
    const Variant variant = Variant(v);
    for (int material : {0, 10, 39, 62, 78, 120}) {
      WinDrawLoss previous = winDrawLossOfCentipawns(variant, -4000, material);
      for (int cp = -4000; cp <= 4000; cp += 7) {
        const WinDrawLoss wdl = winDrawLossOfCentipawns(variant, cp, material);
        const std::string where =
            std::string(variantNames[v]) + " cp " + std::to_string(cp) + " m " + std::to_string(material);
        ASSERT_EQ(wdl.win + wdl.draw + wdl.loss, 1000) << where;
        ASSERT_GE(wdl.win, 0) << where;
        ASSERT_GE(wdl.draw, 0) << where;
        ASSERT_GE(wdl.loss, 0) << where;
        ASSERT_GE(wdl.win, previous.win) << where;
        ASSERT_LE(wdl.loss, previous.loss) << where;
        const WinDrawLoss negated = winDrawLossOfCentipawns(variant, -cp, material);
        ASSERT_EQ(negated.win, wdl.loss) << where;
        ASSERT_EQ(negated.loss, wdl.win) << where;
        previous = wdl;
      }
      // A level score is no more a win than a loss; a big advantage is more a win than not.
      const WinDrawLoss level = winDrawLossOfCentipawns(variant, 0, material);
      EXPECT_EQ(level.win, level.loss) << variantNames[v];
      EXPECT_GT(winDrawLossOfCentipawns(variant, 3000, material).win, 500) << variantNames[v];
    }
  }
}

TEST(WinDrawLoss, MatesAndTablebaseWinsAreDecided) {
  struct Case {
    Value value;
    int win, draw, loss;
  };
  const Case cases[] = {
      {mateIn(1), 1000, 0, 0},     {mateIn(0), 1000, 0, 0},       {matedIn(0), 0, 0, 1000},
      {matedIn(7), 0, 0, 1000},    {TB_WIN_VALUE, 1000, 0, 0},    {-TB_WIN_VALUE, 0, 0, 1000},
      {INFINITE_VALUE, 1000, 0, 0}, {-INFINITE_VALUE, 0, 0, 1000},
  };
  for (const Case& c : cases)
    for (int v = 0; v < VARIANT_COUNT; ++v) {
      const WinDrawLoss wdl = winDrawLoss(Variant(v), c.value, 30);
      EXPECT_EQ(wdl.win, c.win) << c.value << " " << variantNames[v];
      EXPECT_EQ(wdl.draw, c.draw) << c.value << " " << variantNames[v];
      EXPECT_EQ(wdl.loss, c.loss) << c.value << " " << variantNames[v];
    }
  // Values are read as the centipawns the engine reports (248 units a pawn).
  EXPECT_EQ(winDrawLoss(CHESS, 248, 50).win, winDrawLossOfCentipawns(CHESS, 100, 50).win);
  EXPECT_EQ(winDrawLoss(CHESS, -7, 50).loss, winDrawLossOfCentipawns(CHESS, -2, 50).loss);
  // The largest value short of a tablebase win is all but won.
  EXPECT_GE(winDrawLoss(CHESS, TB_WIN_VALUE - 1, 10).win, 999);
}

TEST(WinDrawLoss, FinishedGames) {
  EXPECT_EQ(decidedWinDrawLoss(mateIn(0)).win, 1000);
  EXPECT_EQ(decidedWinDrawLoss(matedIn(0)).loss, 1000);
  EXPECT_EQ(decidedWinDrawLoss(0).draw, 1000);
}

TEST(WinDrawLoss, MaterialCountsThePiecesOnTheBoardOnly) {
  testing::initTables();
  struct Case {
    Variant variant;
    const char* fen;
    int material;
  };
  const Case cases[] = {
      {CHESS, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 78},
      {CHESS, "4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
      {CHESS, "4k3/8/8/3q4/8/2N5/1B6/R3K3 w - - 0 1", 20},
      // Pieces in hand do not count; a promoted piece counts as its kind.
      {CRAZYHOUSE, "4k3/8/8/8/8/8/8/4K2Q~[QRBNPqrbnp] w - - 0 1", 9},
      {HORDE, "rnbqkbnr/pppppppp/8/1PP2PP1/PPPPPPPP/PPPPPPPP/PPPPPPPP/PPPPPPPP w kq - 0 1", 75},
      {GIVEAWAY, "8/8/8/8/8/8/8/KKkk4 w - - 0 1", 0},
  };
  for (const Case& c : cases) {
    Board board;
    UndoRecord record;
    board.setFromFen(c.fen, false, c.variant, &record);
    EXPECT_EQ(wdlMaterial(board), c.material) << c.fen;
  }
}

// The include holds values the fitting tool computed with its own copy of
// the model; a difference means the tool and the engine read the
// coefficients, the material or the rounding differently.
TEST(WinDrawLoss, AgreesWithTheFittingTool) {
  ASSERT_GT(std::size(WDL_CHECKS), 0u);
  for (const WdlCheck& c : WDL_CHECKS) {
    const WinDrawLoss wdl = winDrawLossOfCentipawns(Variant(c.variant), c.centipawns, c.material);
    EXPECT_EQ(wdl.win, c.win) << variantNames[c.variant] << " " << c.centipawns << " " << c.material;
    EXPECT_EQ(wdl.draw, c.draw) << variantNames[c.variant] << " " << c.centipawns;
    EXPECT_EQ(wdl.loss, c.loss) << variantNames[c.variant] << " " << c.centipawns;
  }
}

}  // namespace
}  // namespace tarvolen
